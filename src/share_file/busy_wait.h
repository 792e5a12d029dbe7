// Waiting out another program's hold on a shared file, as a DOS program on a shared
// file does when an open or a lock gives a sharing or lock violation (32, 33): it tries
// again after a short pause, for a bounded time, and then takes the failure as final.
// A busy file is never taken for a missing one.
#pragma once

#include <cstdint>

// The bound of one wait, and of a whole top-ten update.
inline constexpr int32_t busyWaitSeconds = 10;

// When a wait began, in hundredths of a second of the day, and how long it may last.
struct BusyDeadline {
  int32_t startHundredths = 0;
  int32_t seconds = busyWaitSeconds;
};

BusyDeadline startBusyWait(int32_t seconds = busyWaitSeconds);
// True once the deadline's seconds have passed since its start (carried over midnight).
bool busyWaitOver(const BusyDeadline& deadline);
// A sharing violation or a lock violation: another program holds the file for now.
bool isBusyError(uint16_t error);
// The pause between two tries; the machine runs on meanwhile.
void pauseBeforeRetry();

// Runs `attempt` (which returns 0 or a DOS error) until it gives anything but a busy
// error, or until the deadline has passed; returns its last result.
template <typename Attempt>
uint16_t retryWhileBusy(const BusyDeadline& deadline, Attempt attempt) {
  for (;;) {
    const uint16_t error = attempt();
    if (!isBusyError(error) || busyWaitOver(deadline)) return error;
    pauseBeforeRetry();
  }
}
