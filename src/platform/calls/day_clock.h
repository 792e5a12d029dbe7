// The DOS time of day and date as a base reading plus the time a steady clock has
// run since: a clock step or a daylight-saving change during a run moves nothing.
// Pure arithmetic; internal to the platform.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace platform {

struct DayClock {
  uint32_t millisecondOfDay = 0;  // the time of day at the base reading
  Date date{1980, 1, 1};          // the date at the base reading
  uint64_t baseMicros = 0;        // the steady clock at the base reading
};

inline constexpr uint32_t millisecondsPerDay = 86'400'000;

uint32_t millisecondOfDay(TimeOfDay time);
// The readings at steady-clock time `micros` (not before the base).
TimeOfDay timeOfDayAt(const DayClock& clock, uint64_t micros);
Date dateAt(const DayClock& clock, uint64_t micros);
// The steady-clock time at which the time of day first reads `time`, seen from steady
// time `now`: a time of day up to 12 hours ahead lies ahead, one up to 12 hours behind
// has passed (the result is then `now`).
uint64_t steadyMicrosWhen(const DayClock& clock, uint64_t now, TimeOfDay time);
// `days` days after `date` on the Gregorian calendar.
Date dateAfter(Date date, uint64_t days);

}  // namespace platform
