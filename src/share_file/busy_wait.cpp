#include "share_file/busy_wait.h"

#include "platform/platform.h"

namespace {

constexpr int32_t hundredthsPerDay = 24 * 60 * 60 * 100;
// Short enough that a file held for a moment costs little, long enough that a file
// held for good costs no CPU.
constexpr uint16_t retryMilliseconds = 10;

int32_t hundredthsOfDay() {
  const platform::TimeOfDay now = platform::timeOfDay();
  return ((int32_t{now.hour} * 60 + now.minute) * 60 + now.second) * 100 + now.hundredths;
}

}  // namespace

BusyDeadline startBusyWait(int32_t seconds) { return BusyDeadline{hundredthsOfDay(), seconds}; }

bool busyWaitOver(const BusyDeadline& deadline) {
  const int32_t elapsed = (hundredthsOfDay() - deadline.startHundredths + hundredthsPerDay) % hundredthsPerDay;
  return elapsed >= deadline.seconds * 100;
}

bool isBusyError(uint16_t error) {
  return error == platform::dosSharingViolation || error == platform::dosLockViolation;
}

void pauseBeforeRetry() { platform::delay(retryMilliseconds); }
