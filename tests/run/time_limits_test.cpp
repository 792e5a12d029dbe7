// The sysop's time-limit table: the first rule for the caller's level sets the limit.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "door_state/caller_record.h"
#include "door_state/run_state.h"
#include "run/time_limits.h"
#include "share_file/shared_text_file.h"
#include "share_file/shared_text_status.h"
#include "support/door_run.h"
#include "support/door_texts.h"
#include "support/named_cases.h"

namespace {

using test_support::PrintTo;

using door_test::DoorRun;

struct LimitCase {
  const char* name;
  std::string fileBytes;  // "" with noFile: no time-limit file at all
  bool noFile;
  int16_t securityLevel;
  int16_t expectedMinutes;  // the limit before the table is 20
};
class TimeLimitTable : public testing::TestWithParam<LimitCase> {};

TEST_P(TimeLimitTable, SetsTheLimitFromTheFirstRuleForTheLevel) {
  const LimitCase& row = GetParam();
  DoorRun door;
  // A missing file and an empty one are separate cases, so for the first nothing is written at
  // all.
  if (!row.noFile) door.writeFile("ZXQUANDR.LMT", row.fileBytes);
  callerRecord.securityLevel = row.securityLevel;
  // No rule in the table gives 20 minutes, so finding 20 afterwards means that no rule was
  // applied.
  callerRecord.timeLimitMinutes = 20;
  const int exitCode = door.runInProgram([] {
    // The name has to be assigned before the load, which works on the global timeLimitFile.
    assignShared(timeLimitFile, "ZXQUANDR.LMT");
    loadTimeLimits();
  });
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(callerRecord.timeLimitMinutes, row.expectedMinutes);
  EXPECT_EQ(ioResult(), 0) << "a status left pending would block later file operations";
}

// A line that is no valid rule is passed over and the search goes on. Numbers keep their low
// sixteen bits: 65546 - 65536 is level 10, and 70000 - 65536 is 4464 minutes. With LF alone the
// text stays one line with too many fields, so it holds no rule. The Ctrl-Z string is written in
// two pieces because a \x escape takes in every hexadecimal digit after it and would swallow the
// 10.
const LimitCase limitCases[] = {
    {"NoFile", "", true, 10, 20},
    {"EmptyFile", "", false, 10, 20},
    {"FirstRuleForTheLevelWins", "5,15\r\n10,30\r\n10,45\r\n", false, 10, 30},
    {"OtherLevelsOnly", "5,15\r\n11,30\r\n", false, 10, 20},
    {"SpaceAfterTheComma", "10, 30\r\n", false, 10, 30},
    {"SpaceBeforeTheCommaIsNoRule", "10 ,30\r\n10,45\r\n", false, 10, 45},
    {"PaddedOnBothSides", "   10,30   \r\n", false, 10, 30},
    {"ThreeFieldsPassedOver", "10,30,40\r\n10,45\r\n", false, 10, 45},
    {"ZeroMinutes", "10,0\r\n", false, 10, 0},
    {"NegativeMinutes", "10,-5\r\n", false, 10, -5},
    {"NoComma", "10\r\n10,45\r\n", false, 10, 45},
    {"Comment", "; level,minutes\r\n10,25\r\n", false, 10, 25},
    {"HexadecimalNumbers", "$A,$1E\r\n", false, 10, 30},
    {"LevelComparedInSixteenBits", "65546,40\r\n", false, 10, 40},
    {"MinutesCutToSixteenBits", "10,70000\r\n", false, 10, 4464},
    {"NegativeLevel", "-1,12\r\n", false, -1, 12},
    {"LastLineWithoutLineEnd", "5,15\r\n10,33", false, 10, 33},
    {"AfterCtrlZNothingCounts", "5,15\r\n\x1a" "10,33\r\n", false, 10, 20},
    {"TabIsNotTrimmed", "\t10,30\r\n", false, 10, 20},
    {"LfAloneIsNoLineEnd", "5,15\n10,30\n", false, 10, 20},
};

INSTANTIATE_TEST_SUITE_P(Files, TimeLimitTable, testing::ValuesIn(limitCases),
                         test_support::caseName);

TEST(TimeLimitTable, ReadErrorInsideTheFileEndsWithItsNumber) {
  DoorRun door;
  // A file that opens but cannot be read: the first bytes of this process's memory.
  std::filesystem::create_symlink("/proc/self/mem", door.directory() / "ZXQUANDR.LMT");
  callerRecord.securityLevel = 10;
  callerRecord.timeLimitMinutes = 20;
  // The error number comes back as the exit code and also stands in the message on the screen, 30
  // in both. A missing file, by contrast, ends the run with 0.
  EXPECT_EQ(door.runInProgram([] {
    assignShared(timeLimitFile, "ZXQUANDR.LMT");
    loadTimeLimits();
  }),
            30);
  EXPECT_TRUE(door_test::contains(door.screenText(), door_texts::fatalError(30)));
  // The error came before any rule was read, so the earlier limit stands.
  EXPECT_EQ(callerRecord.timeLimitMinutes, 20);
}

}  // namespace
