#include "share_file/busy_wait.h"

#include "platform/platform.h"

namespace {

// Short enough that a file held for a moment costs little, long enough that a file
// held for good costs no CPU.
constexpr uint16_t retryMilliseconds = 10;

int32_t hundredthsNow() { return static_cast<int32_t>(platform::hundredthsOfDay(platform::timeOfDay())); }

}  // namespace

BusyDeadline startBusyWait(int32_t seconds) { return BusyDeadline{hundredthsNow(), seconds}; }

bool busyWaitOver(const BusyDeadline& deadline) {
  constexpr auto perDay = static_cast<int32_t>(platform::hundredthsPerDay);
  const int32_t elapsed = (hundredthsNow() - deadline.startHundredths + perDay) % perDay;
  return elapsed >= deadline.seconds * 100;
}

bool isBusyError(uint16_t error) {
  return error == platform::dosSharingViolation || error == platform::dosLockViolation;
}

void pauseBeforeRetry() { platform::delay(retryMilliseconds); }
