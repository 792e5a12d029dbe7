// The time of day and date as a base reading plus a steady clock.
#include <gtest/gtest.h>

#include <ostream>

#include "platform/calls/day_clock.h"
#include "support/named_cases.h"

namespace {

using test_support::PrintTo;

using namespace platform;

// Converts steady microseconds to a time of day and date and back, directly on DayClock values
// with no platform running. A clock pairs a base reading (millisecond of the day and date) with
// the steady microsecond at which it held. The first table goes forward, from elapsed time to
// reading. The second goes back, from a wanted time to the steady moment that first shows it, and
// confirms the answer by reading the clock again.
struct ReadingCase {
  const char* name;
  TimeOfDay base;
  Date baseDate;
  uint64_t elapsedMicros;
  TimeOfDay time;
  Date date;
};

class DayClockReading : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(DayClockReading, AdvancesFromTheBase) {
  const ReadingCase& c = GetParam();
  // The base is not zero, so a conversion that forgot to subtract baseMicros would read five
  // seconds late.
  DayClock clock{millisecondOfDay(c.base), c.baseDate, 5'000'000};
  TimeOfDay time = timeOfDayAt(clock, clock.baseMicros + c.elapsedMicros);
  Date date = dateAt(clock, clock.baseMicros + c.elapsedMicros);
  EXPECT_EQ(time.hour, c.time.hour);
  EXPECT_EQ(time.minute, c.time.minute);
  EXPECT_EQ(time.second, c.time.second);
  EXPECT_EQ(time.hundredths, c.time.hundredths);
  EXPECT_EQ(date.year, c.date.year);
  EXPECT_EQ(date.month, c.date.month);
  EXPECT_EQ(date.day, c.date.day);
}

// Fractions are cut off, not rounded: 129'999 microseconds is 12.9999 hundredths and reads 12.
// 86'400'000'000 is one whole day, so the 1900 and 2000 cases differ only by the century leap
// rule. Forty days from 7 March are 24 to the 31st and 16 more into April.
INSTANTIATE_TEST_SUITE_P(
    DayClock, DayClockReading,
    ::testing::Values(
        ReadingCase{"AtTheBase", {10, 20, 30, 40}, {1994, 3, 7}, 0, {10, 20, 30, 40}, {1994, 3, 7}},
        ReadingCase{"HundredthsFromMicros", {10, 0, 0, 0}, {1994, 3, 7}, 129'999, {10, 0, 0, 12}, {1994, 3, 7}},
        ReadingCase{"CarryIntoTheHour", {10, 59, 59, 99}, {1994, 3, 7}, 10'000, {11, 0, 0, 0}, {1994, 3, 7}},
        ReadingCase{"Midnight", {23, 59, 59, 0}, {1994, 3, 7}, 1'000'000, {0, 0, 0, 0}, {1994, 3, 8}},
        ReadingCase{"EndOfYear", {23, 0, 0, 0}, {1999, 12, 31}, 3'600'000'000, {0, 0, 0, 0}, {2000, 1, 1}},
        ReadingCase{"NoLeapDayIn1900", {12, 0, 0, 0}, {1900, 2, 28}, 86'400'000'000, {12, 0, 0, 0}, {1900, 3, 1}},
        ReadingCase{"LeapDayIn2000", {12, 0, 0, 0}, {2000, 2, 28}, 86'400'000'000, {12, 0, 0, 0}, {2000, 2, 29}},
        ReadingCase{"ManyDays", {6, 0, 0, 0}, {1994, 3, 7}, 40ull * 86'400'000'000, {6, 0, 0, 0}, {1994, 4, 16}}),
    test_support::caseName);

// The steady time asked for lies four seconds before the base. An unsigned difference would wrap
// to a huge elapsed time, so the reading has to stay at 9:00:00.
TEST(DayClock, ReadingBeforeTheBaseIsTheBase) {
  DayClock clock{millisecondOfDay({9, 0, 0, 0}), {1994, 3, 7}, 5'000'000};
  EXPECT_EQ(timeOfDayAt(clock, 1'000'000).hour, 9);
  EXPECT_EQ(timeOfDayAt(clock, 1'000'000).second, 0);
}

// The moment a time of day first reads a given time: what idleUntil sleeps to.
struct WhenCase {
  const char* name;
  TimeOfDay now;       // the reading at the steady time asked from
  uint64_t nowMicros;  // that steady time's microsecond within its millisecond
  TimeOfDay wanted;
  // Zero when the wanted time counts as already come.
  uint64_t aheadMicros;  // from the steady time asked from
};

class DayClockWhen : public ::testing::TestWithParam<WhenCase> {};

TEST_P(DayClockWhen, IsTheFirstMicrosecondThatReadsIt) {
  const WhenCase& c = GetParam();
  const DayClock clock{millisecondOfDay({9, 0, 0, 0}), {1994, 3, 7}, 5'000'000};
  // Adding a day before subtracting keeps the unsigned value from wrapping; the modulo takes it
  // off again. For 10:00 this is 36'000'000 + 86'400'000 - 32'400'000 = 90'000'000, which leaves
  // 3'600'000, one hour after the base.
  const uint64_t sinceBase = (uint64_t{millisecondOfDay(c.now)} + millisecondsPerDay - clock.millisecondOfDay) %
                            millisecondsPerDay;
  const uint64_t now = clock.baseMicros + sinceBase * 1000 + c.nowMicros;
  const uint64_t when = steadyMicrosWhen(clock, now, c.wanted);
  EXPECT_EQ(when - now, c.aheadMicros);
  // With no wait the clock may already read later than the wanted time, as in JustPassed, so there
  // is no first moment to check.
  if (c.aheadMicros == 0) return;
  EXPECT_EQ(hundredthsOfDay(timeOfDayAt(clock, when)), hundredthsOfDay(c.wanted)) << "it reads the time then";
  EXPECT_NE(hundredthsOfDay(timeOfDayAt(clock, when - 1)), hundredthsOfDay(c.wanted)) << "and not before";
}

// From 10:00:00.50 and 300 microseconds, 10:00:11 is 10'500'000 - 300 = 10'499'700 away. A time
// eleven hours ahead is still to come, but one thirteen hours ahead is taken as passed and gives
// no wait.
INSTANTIATE_TEST_SUITE_P(
    DayClock, DayClockWhen,
    ::testing::Values(WhenCase{"ElevenSecondsAhead", {10, 0, 0, 0}, 0, {10, 0, 11, 0}, 11'000'000},
                      WhenCase{"FromWithinAMillisecond", {10, 0, 0, 50}, 300, {10, 0, 11, 0}, 10'499'700},
                      WhenCase{"AcrossMidnight", {23, 59, 59, 0}, 0, {0, 0, 1, 0}, 2'000'000},
                      WhenCase{"NowHasComeAlready", {10, 0, 11, 0}, 0, {10, 0, 11, 0}, 0},
                      WhenCase{"JustPassed", {10, 0, 12, 0}, 0, {10, 0, 11, 0}, 0},
                      WhenCase{"ElevenHoursAhead", {10, 0, 0, 0}, 0, {21, 0, 0, 0}, 39'600'000'000},
                      WhenCase{"ThirteenHoursAheadHasPassed", {10, 0, 0, 0}, 0, {23, 0, 0, 0}, 0}),
    test_support::caseName);

TEST(TimeOfDayHundredths, GoThereAndBackAndWrapAtMidnight) {
  EXPECT_EQ(hundredthsOfDay({0, 0, 0, 0}), 0u);
  EXPECT_EQ(hundredthsOfDay({23, 59, 59, 99}), hundredthsPerDay - 1);
  EXPECT_EQ(hundredthsOfDay(timeOfDayAtHundredths(hundredthsOfDay({13, 14, 15, 16}))),
            hundredthsOfDay({13, 14, 15, 16}));
  EXPECT_EQ(hundredthsOfDay(timeOfDayAtHundredths(hundredthsPerDay + 250)), 250u) << "the next day's 00:00:02.50";
}

}  // namespace
