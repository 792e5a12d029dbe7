// The call clock: seconds of the day, and the minutes used and left.
#pragma once

#include <cstdint>

// Whole seconds since midnight, 0 to 86399.
int32_t secondsOfDay();
// Seconds from `start` (a secondsOfDay reading) to now, counting on across midnight:
// a reading below the start counts as the next day.
int32_t secondsSince(int32_t start);
// Whole minutes since runState.startSeconds.
int32_t minutesUsed();
// timeLimitMinutes - minutesUsed, cut to 16 bits.
int16_t minutesLeft();
