// The call clock: seconds of the day, and the minutes used and left.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// Whole seconds since midnight, 0 to 86399.
int32_t secondsOfDay();
// Seconds from `start` (a secondsOfDay reading) to now, counting on across midnight:
// a reading below the start counts as the next day.
int32_t secondsSince(int32_t start);
// The time of day at which secondsOfDay first reads `second` (taken modulo one day):
// what a wait counting whole seconds names as its end to platform::idleUntil.
platform::TimeOfDay timeOfDayAtSecond(int32_t second);
// Whole minutes since runState.startSeconds.
int32_t minutesUsed();
// timeLimitMinutes - minutesUsed, cut to 16 bits.
int16_t minutesLeft();
