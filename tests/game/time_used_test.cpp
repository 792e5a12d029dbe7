// The minutes line above every question: minute or minutes, what is left, its colour.
#include <gtest/gtest.h>

#include <string>

#include "game/time_used.h"
#include "door_state/call_clock.h"
#include "door_state/caller_record.h"
#include "door_state/run_state.h"
#include "support/door_run.h"
#include "support/named_cases.h"
#include "support/test_platform.h"

namespace {

using door_test::DoorRun;

// Checks the sentence showTimeUsed prints by setting the test clock, the start second in runState
// and the limit in callerRecord, then running it through a DoorRun and comparing the whole output.
// The table varies limit and minutes played; the last test checks the colour codes around the same
// sentence.
struct ReportCase {
  const char* name;
  int16_t limit;
  uint8_t usedMinutes;
  const char* line;
};
class TimeReport : public testing::TestWithParam<ReportCase> {};

TEST_P(TimeReport, OneLineWithMinuteOrMinutes) {
  const ReportCase& row = GetParam();
  DoorRun door;
  platform::test::setTime({10, 0, 0, 0});
  // Must be taken between the two setTime calls, so that the clock's later jump is the time
  // played. With a limit of 1 and a jump from 10:00 to 10:03, the line shows 3 minutes and 1 - 3 =
  // -2 remaining.
  runState.startSeconds = secondsOfDay();
  callerRecord.timeLimitMinutes = row.limit;
  platform::test::setTime({10, row.usedMinutes, 0, 0});
  EXPECT_EQ(door.runInProgram(showTimeUsed), 0);
  EXPECT_EQ(door.dosOutput(), std::string(row.line) + "\r\n");
}

const ReportCase reportCases[] = {
    {"OneMinute", 10, 1, "You have been playing 1 minute with 9 remaining."},
    {"NoMinutes", 10, 0, "You have been playing 0 minutes with 10 remaining."},
    {"OverTheLimit", 1, 3, "You have been playing 3 minutes with -2 remaining."},
    {"OneMinuteLeftStillPlural", 2, 1, "You have been playing 1 minute with 1 remaining."},
    {"TwoMinutes", 10, 2, "You have been playing 2 minutes with 8 remaining."},
};

INSTANTIATE_TEST_SUITE_P(Lines, TimeReport, testing::ValuesIn(reportCases),
                         test_support::caseName);

TEST(TimeReport, IsYellowForAColourCaller) {
  DoorRun door;
  callerRecord.ansiColour = true;
  callerRecord.timeLimitMinutes = 10;
  runState.startSeconds = secondsOfDay();
  EXPECT_EQ(door.runInProgram(showTimeUsed), 0);
  EXPECT_EQ(door.dosOutput(), "\x1b[33;40;1mYou have been playing 0 minutes with 10 remaining.\r\n\x1b[00;40m");
}

}  // namespace
