// The call clock: the caller's minutes counted from the start of the run.
#include "door_state/call_clock.h"

#include "common/low_bits.h"
#include "door_state/caller_record.h"
#include "door_state/run_state.h"
#include "platform/platform.h"

namespace {

constexpr int32_t secondsPerDay = 86400;

}  // namespace

int32_t secondsOfDay() {
  const platform::TimeOfDay now = platform::timeOfDay();
  return int32_t{now.hour} * 3600 + int32_t{now.minute} * 60 + int32_t{now.second};
}

int32_t secondsSince(int32_t start) {
  int32_t elapsed = secondsOfDay() - start;
  // A reading below the start belongs to the next day: a call from 23:58 to 00:03
  // has lasted five minutes, not minus a day.
  if (elapsed < 0) elapsed += secondsPerDay;
  return elapsed;
}

int32_t minutesUsed() { return secondsSince(runState.startSeconds) / 60; }

int16_t minutesLeft() { return lowSigned16(int32_t{callerRecord.timeLimitMinutes} - minutesUsed()); }
