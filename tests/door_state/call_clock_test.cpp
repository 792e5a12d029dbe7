// The call clock: seconds of the day, minutes used and left, across midnight too.
#include <gtest/gtest.h>

#include <string>

#include "support/test_platform.h"
#include "door_state/call_clock.h"
#include "door_state/caller_record.h"
#include "door_state/run_state.h"
#include "support/door_run.h"
#include "support/named_cases.h"

namespace {

using test_support::PrintTo;

using door_test::DoorRun;
using platform::TimeOfDay;

struct SecondsCase {
  const char* name;
  TimeOfDay time;
  int32_t seconds;
};
class SecondsOfDay : public testing::TestWithParam<SecondsCase> {};

TEST_P(SecondsOfDay, CountsWholeSecondsSinceMidnight) {
  DoorRun door;
  platform::test::setTime(GetParam().time);
  EXPECT_EQ(secondsOfDay(), GetParam().seconds);
}

// Hours, minutes and seconds are added up and the hundredths dropped: 13:45:30.50 is 13 * 3600 +
// 45 * 60 + 30 = 49530. The largest reading is 86399, one less than the seconds in a day.
const SecondsCase secondsCases[] = {
    {"Midnight", {0, 0, 0, 0}, 0},
    {"LastSecondOfTheDay", {23, 59, 59, 99}, 86399},
    {"HundredthsIgnored", {10, 0, 1, 99}, 36001},
    {"Afternoon", {13, 45, 30, 50}, 49530},
};

INSTANTIATE_TEST_SUITE_P(Readings, SecondsOfDay, testing::ValuesIn(secondsCases),
                         test_support::caseName);

// `used` and `left` are in whole minutes. `left` has 16 bits like the limit and may be negative,
// once the caller has used more than the limit allows.
struct ClockCase {
  const char* name;
  TimeOfDay start;
  TimeOfDay now;
  int16_t limit;
  int32_t used;
  int16_t left;
};
class CallClock : public testing::TestWithParam<ClockCase> {};

TEST_P(CallClock, MinutesUsedAndLeft) {
  const ClockCase& row = GetParam();
  DoorRun door;
  platform::test::setTime(row.start);
  // Must be read while the clock still shows row.start; the later setTime moves the same clock on
  // to row.now.
  runState.startSeconds = secondsOfDay();
  callerRecord.timeLimitMinutes = row.limit;
  platform::test::setTime(row.now);
  EXPECT_EQ(minutesUsed(), row.used);
  EXPECT_EQ(minutesLeft(), row.left);
}

// Across midnight a day is added: 23:58:00 is 86280 and 00:03:00 is 180, and 180 - 86280 + 86400 =
// 300 seconds, five minutes used. From 23:59:30 to 00:00:29 it is 59 seconds, still no full
// minute. In the last row -32767 - 2 = -32769 does not fit in 16 bits and comes out as 32767.
const ClockCase clockCases[] = {
    {"JustStarted", {10, 0, 0, 0}, {10, 0, 0, 0}, 10, 0, 10},
    {"StartedMinuteDoesNotCount", {10, 0, 0, 0}, {10, 0, 59, 0}, 10, 0, 10},
    {"FullMinuteCounts", {10, 0, 0, 0}, {10, 1, 0, 0}, 10, 1, 9},
    {"PastTheLimit", {10, 0, 0, 0}, {10, 3, 0, 0}, 1, 3, -2},
    {"NegativeLimit", {10, 0, 0, 0}, {10, 0, 0, 0}, -5, 0, -5},
    {"AcrossMidnight", {23, 58, 0, 0}, {0, 3, 0, 0}, 10, 5, 5},
    {"AcrossMidnightBySeconds", {23, 59, 30, 0}, {0, 0, 29, 0}, 10, 0, 10},
    {"AcrossMidnightOneMinute", {23, 59, 30, 0}, {0, 0, 30, 0}, 10, 1, 9},
    {"LimitNearTheTop", {10, 0, 0, 0}, {10, 0, 0, 0}, 32767, 0, 32767},
    {"LeftWrapsTo16Bits", {10, 0, 0, 0}, {10, 2, 0, 0}, -32767, 2, 32767},
};

INSTANTIATE_TEST_SUITE_P(Minutes, CallClock, testing::ValuesIn(clockCases),
                         test_support::caseName);

// The same day's correction without rounding to minutes: the start is 86390, the reading after
// midnight is 5, and 5 - 86390 + 86400 = 15.
TEST(SecondsSince, CountsOnAcrossMidnight) {
  DoorRun door;
  platform::test::setTime({23, 59, 50, 0});
  const int32_t start = secondsOfDay();
  platform::test::setTime({0, 0, 5, 0});
  EXPECT_EQ(secondsSince(start), 15);
}

}  // namespace
