// The command line: the local switch, the answer time-out and the top-ten location.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/command_line.h"
#include "door_state/run_state.h"
#include "support/named_cases.h"

namespace {

using test_support::PrintTo;

// Feeds lists of command-line words to the scanner and checks the three settings it leaves in the
// shared run state; two more tests call the path helper directly. Each row starts from a fresh
// RunState, so the expected values include the defaults: not local, 10 seconds and an empty
// top-ten base. Scanning goes on to the last word, so a later setting replaces an earlier one.
struct CommandLineCase {
  const char* name;
  std::vector<std::string> words;
  bool localMode;
  int16_t answerTimeoutSeconds;
  std::string topTenBase;
};
class CommandLine : public testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLine, SetsTheRunState) {
  const CommandLineCase& row = GetParam();
  // runState is global, so without this reset a row would inherit the settings of the row before.
  runState = RunState{};
  scanCommandLine(row.words);
  EXPECT_EQ(runState.localMode, row.localMode);
  EXPECT_EQ(runState.answerTimeoutSeconds, row.answerTimeoutSeconds);
  EXPECT_EQ(runState.topTenBase.str(), row.topTenBase);
}

// The local switch matches anywhere in a word, even in the path after /P. The /D number is read
// from the third character on and kept in 16 bits: 70000 - 65536 = 4464. A failed number puts back
// 10 rather than keeping the earlier value, which is why the last row loses its 15: its path
// contains /D, but the text from its third character is no number.
const CommandLineCase commandLineCases[] = {
    {"Nothing", {}, false, 10, ""},
    {"LowerCaseL", {"/l"}, true, 10, ""},
    {"UpperCaseL", {"/L"}, true, 10, ""},
    {"WordLocal", {"local"}, true, 10, ""},
    {"LocalInsideAWord", {"NOLOCALX"}, true, 10, ""},
    {"SlashLInsideAWord", {"X/LY"}, true, 10, ""},
    {"OtherWord", {"LOCA"}, false, 10, ""},
    {"D15", {"/D15"}, false, 15, ""},
    {"DLowerCase", {"/d20"}, false, 20, ""},
    {"DAlone", {"/D"}, false, 10, ""},
    {"DNotANumber", {"/DX"}, false, 10, ""},
    {"DCountedFromTheArgumentStart", {"X/D15"}, false, 10, ""},
    {"DHexadecimal", {"/D$1E"}, false, 30, ""},
    {"DNegative", {"/D-5"}, false, -5, ""},
    {"DCutTo16Bits", {"/D70000"}, false, 4464, ""},
    {"DLaterWins", {"/D15", "/D20"}, false, 20, ""},
    {"DFailureAfterASuccess", {"/D15", "/DX"}, false, 10, ""},
    {"PLast", {"/P"}, false, 10, ""},
    {"PDropsTheExtension", {"/P", "C:\\DOORS\\TOP.TXT"}, false, 10, "C:\\DOORS\\TOP"},
    {"PPathIsScannedToo", {"/P", "C:\\LOCAL\\TOP"}, true, 10, "C:\\LOCAL\\TOP"},
    {"PNameCutToEight", {"/P", "C:\\X\\LONGERNAME"}, false, 10, "C:\\X\\LONGERNA"},
    {"PUpperCased", {"/p", "c:\\doors\\top"}, false, 10, "C:\\DOORS\\TOP"},
    {"PDriveOnly", {"/P", "D:BULL.X"}, false, 10, "D:BULL"},
    {"PNameOnly", {"/P", "BULL"}, false, 10, "BULL"},
    {"PDotInTheDirectory", {"/P", "C:\\A.B\\NAME.EXT"}, false, 10, "C:\\A.B\\NAME"},
    {"PMustStandAlone", {"X/P", "C:\\DOORS\\TOP"}, false, 10, ""},
    {"PLaterWins", {"/P", "A", "/P", "B"}, false, 10, "B"},
    {"PPathWithDIsScanned", {"/D15", "/P", "C:\\/D15\\TOP"}, false, 10, "C:\\/D15\\TOP"},
};

INSTANTIATE_TEST_SUITE_P(Arguments, CommandLine, testing::ValuesIn(commandLineCases),
                         test_support::caseName);

TEST(TopTenPath, DirectoryIsCutTo67Characters) {
  // This directory has 3 + 70 + 1 = 74 characters. The cut to 67 takes its closing backslash too,
  // so NAME follows directly on the last A.
  const std::string directory = "C:\\" + std::string(70, 'A') + "\\";
  const CountedString base = topTenBaseFromPath(directory + "NAME");
  EXPECT_EQ(base.str(), directory.substr(0, 67) + "NAME");
}

TEST(TopTenPath, LongPathKeepsItsFirst79Characters) {
  const std::string directory = "C:\\" + std::string(60, 'B') + "\\";  // 64 characters
  // The path is 64 + 26 = 90 characters long. Its first 79 leave 15 letters of the name, of which
  // the eight-character limit keeps ABCDEFGH.
  const CountedString base = topTenBaseFromPath(directory + "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  EXPECT_EQ(base.str(), directory + "ABCDEFGH");
}

}  // namespace
