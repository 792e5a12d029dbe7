// Time of day and date from a base reading and a steady clock.
#include "platform/calls/day_clock.h"

#include <chrono>

namespace platform {

namespace {

// Counts milliseconds from midnight of the base date without wrapping at a day: the remainder by
// millisecondsPerDay gives the time of day, the quotient the days to add to the date. A reading
// before the base counts as no time elapsed, so the unsigned subtraction can't wrap.
uint64_t millisecondsSinceMidnightOfBase(const DayClock& clock, uint64_t micros) {
  uint64_t elapsed = micros > clock.baseMicros ? (micros - clock.baseMicros) / 1000 : 0;
  return clock.millisecondOfDay + elapsed;
}

}  // namespace

uint32_t millisecondOfDay(TimeOfDay time) {
  return ((time.hour * 60u + time.minute) * 60u + time.second) * 1000u + time.hundredths * 10u;
}

TimeOfDay timeOfDayAt(const DayClock& clock, uint64_t micros) {
  uint32_t ms = static_cast<uint32_t>(millisecondsSinceMidnightOfBase(clock, micros) % millisecondsPerDay);
  uint32_t seconds = ms / 1000;
  return TimeOfDay{static_cast<uint8_t>(seconds / 3600), static_cast<uint8_t>(seconds / 60 % 60),
                   static_cast<uint8_t>(seconds % 60), static_cast<uint8_t>(ms % 1000 / 10)};
}

uint64_t steadyMicrosWhen(const DayClock& clock, uint64_t now, TimeOfDay time) {
  const uint64_t reading = millisecondsSinceMidnightOfBase(clock, now);
  // The added day keeps the unsigned difference from wrapping: at 23:00, 01:00 gives 3,600,000 +
  // 86,400,000 - 82,800,000 = 7,200,000, two hours ahead across midnight.
  const uint64_t ahead = (millisecondOfDay(time) + millisecondsPerDay - reading % millisecondsPerDay) % millisecondsPerDay;
  // Exactly 12 hours still lies ahead; at 10:00, 09:00 comes out 23 hours ahead and so has passed.
  if (ahead == 0 || ahead > millisecondsPerDay / 2) return now;
  // The first microsecond at which the reading is `reading + ahead`.
  return clock.baseMicros + (reading + ahead - clock.millisecondOfDay) * 1000;
}

Date dateAt(const DayClock& clock, uint64_t micros) {
  return dateAfter(clock.date, millisecondsSinceMidnightOfBase(clock, micros) / millisecondsPerDay);
}

Date dateAfter(Date date, uint64_t days) {
  using namespace std::chrono;
  year_month_day start{year{date.year}, month{date.month}, day{date.day}};
  // Adding in sys_days carries over month ends and leap days: 2028-02-28 plus 2 is 2028-03-01.
  year_month_day later{sys_days{start} + std::chrono::days{static_cast<int64_t>(days)}};
  return Date{static_cast<uint16_t>(static_cast<int>(later.year())),
              static_cast<uint8_t>(static_cast<unsigned>(later.month())),
              static_cast<uint8_t>(static_cast<unsigned>(later.day()))};
}

}  // namespace platform
