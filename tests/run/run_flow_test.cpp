// Whole runs of the door in-process: start-up, the closing messages and every way a
// run can end, each leaving the local screen as the exit procedure restores it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "door_io/caller_line.h"
#include "door_io/dual_output.h"
#include "support/door_texts.h"
#include "support/test_platform.h"
#include "door_state/caller_record.h"
#include "game/top_ten.h"
#include "run/drop_file.h"
#include "run/program.h"
#include "door_state/run_state.h"
#include "run/status_line.h"
#include "run/time_limits.h"
#include "share_file/io_checks.h"
#include "support/door_run.h"
#include "support/named_cases.h"

namespace {

using test_support::PrintTo;

using door_test::contains;
using door_test::countOf;
using door_test::DoorRun;
using door_test::dropFileLines;
using door_test::localCaller;
using door_test::sampleQuestion;

// The text is 35 characters long, so with five blanks on each side it fills the 45 columns between
// the borders of the title box, which the TitleBox tests check.
const std::string titleLine = ">>>>>>>>>>>> QUANDREL! <<<<<<<<<<<<";
using door_texts::thanks;
using door_texts::standBy;
using door_texts::outOfTime;
using door_texts::tryAgain;

std::vector<door_test::Question> someQuestions() {
  return {sampleQuestion(1, '1'), sampleQuestion(2, '2'), sampleQuestion(3, '3'), sampleQuestion(4, '4')};
}

// What every end leaves: row 25 cleared, the whole screen as the window, the cursor
// on row 24 at column 1, light grey on black.
void expectRestoredScreen(const DoorRun& door) {
  // The check reads the emulated screen after the run has returned, so it sees what the exit
  // procedure left and not what the program last drew.
  const platform::Screen& screen = platform::screen();
  EXPECT_EQ(door.row(25), std::string(80, ' '));
  EXPECT_EQ(screen.windowLeft, 1);
  EXPECT_EQ(screen.windowTop, 1);
  EXPECT_EQ(screen.windowRight, 80);
  EXPECT_EQ(screen.windowBottom, 25);
  EXPECT_EQ(screen.cursorRow, 24);
  EXPECT_EQ(screen.cursorColumn, 1);
  EXPECT_EQ(screen.attribute, 0x07);
}

TEST(RunFlow, NormalLocalEnd) {
  DoorRun door;
  door.writeQuestionFile(someQuestions());
  door.writeFile("ZXQUANDR.LMT", "10,-5\r\n");  // no time to play: straight to the closing
  // The N answers the colour question. With a negative limit no quiz question follows, so this is
  // the only key the run needs.
  door.typeAtIdles({"N"});
  EXPECT_EQ(door.run({"/L"}), 0);
  const std::string output = door.dosOutputWithoutAnsi();
  EXPECT_EQ(countOf(output, titleLine), 2u) << "the title box before the list and after the quiz";
  EXPECT_TRUE(contains(output, outOfTime + "\r\n"));
  EXPECT_TRUE(contains(output, thanks + "\r\n\r\n"));
  EXPECT_FALSE(contains(output, standBy));
  EXPECT_FALSE(contains(output, tryAgain));
  // The 4 stands for the two CR LF pairs after the text, so this proves that nothing follows the
  // thanks. The output must be at least that long, or the unsigned subtraction wraps and substr
  // throws.
  EXPECT_EQ(output.substr(output.size() - thanks.size() - 4), thanks + "\r\n\r\n");
  expectRestoredScreen(door);
}

TEST(RunFlow, LocalDefaultsWithoutADropFile) {
  DoorRun door;
  door.writeQuestionFile(someQuestions());
  door.writeFile("ZXQUANDR.LMT", "10,-5\r\n");
  // Nothing is typed here, so the colour question has to run out by itself before the run can end
  // normally with 0.
  EXPECT_EQ(door.run({"/L"}), 0);
  // The door's global records keep their values after the run returns, so the tests can read what
  // start-up put there.
  EXPECT_EQ(callerRecord.name.str(), "Local Usage");
  EXPECT_EQ(callerRecord.securityLevel, 10);
  EXPECT_TRUE(runState.localMode);
  EXPECT_FALSE(runState.remoteCaller);
}

TEST(RunFlow, LimitOfZeroEverywhereBecomesTenMinutes) {
  DoorRun door;
  door.writeQuestionFile(someQuestions());
  door_test::DropFileCaller caller = localCaller();
  // There is no limit file in this test, so the zero from the drop file is the only limit given
  // and the default of ten minutes must replace it.
  caller.minutes = "0";
  door.writeDropFile(dropFileLines(caller));
  door.typeAtIdles({"N", "Q"});
  EXPECT_EQ(door.run({}), 0);
  EXPECT_EQ(callerRecord.timeLimitMinutes, 10);
}

TEST(RunFlow, ZeroMinutesFromTheTableBecomeTenAsWell) {
  DoorRun door;
  door.writeQuestionFile(someQuestions());
  door.writeDropFile(dropFileLines(localCaller()));  // 30 minutes
  // The rule gives security level 10 zero minutes, which takes the place of the 30 from the drop
  // file. Were the default applied before the table, the limit would stay at 0 and the out-of-time
  // line would appear.
  door.writeFile("ZXQUANDR.LMT", "10,0\r\n");
  door.typeAtIdles({"N", "Q"});
  EXPECT_EQ(door.run({}), 0);
  EXPECT_EQ(callerRecord.timeLimitMinutes, 10) << "the default follows the table";
  EXPECT_FALSE(contains(door.dosOutputWithoutAnsi(), outOfTime));
}

TEST(RunFlow, QuitAfterTheFirstQuestionWithTimeLeft) {
  DoorRun door;
  door.writeQuestionFile(someQuestions());
  door.writeDropFile(dropFileLines(localCaller()));
  door.typeAtIdles({"N", "Q"});
  EXPECT_EQ(door.run({}), 0);
  const std::string output = door.dosOutputWithoutAnsi();
  EXPECT_FALSE(contains(output, outOfTime));
  EXPECT_FALSE(contains(output, standBy)) << "a local run never says it returns the caller";
  EXPECT_TRUE(contains(output, thanks));
  expectRestoredScreen(door);
}

TEST(RunFlow, CtrlCAtTheAnswerWaitIsAnOrdinaryKey) {
  DoorRun door;
  door.writeQuestionFile(someQuestions());
  door.writeDropFile(dropFileLines(localCaller()));
  // The door reads Ctrl-C itself: only DOS output, not the key reading, stops on it.
  door.typeAtIdles({"N", "\x03", "Q"});
  // The key must neither end the run nor count as a quit: the Q after it still does its work and
  // the exit code is 0. During output the same key ends the run with 255, as
  // CtrlCInTheMiddleOfATextEndsWith255 shows.
  EXPECT_EQ(door.run({}), 0);
  EXPECT_TRUE(contains(door.dosOutputWithoutAnsi(), thanks));
}

struct MinutesLeftCase {
  const char* name;
  // One line of the limit file, security level then minutes, without its CR LF, which the test
  // adds.
  std::string rule;
  bool outOfTimeShown;
};
class ClosingMinutes : public testing::TestWithParam<MinutesLeftCase> {};

TEST_P(ClosingMinutes, OutOfTimeLineAtTwoMinutesOrLess) {
  DoorRun door;
  door.writeQuestionFile(someQuestions());
  door.writeDropFile(dropFileLines(localCaller()));
  door.writeFile("ZXQUANDR.LMT", GetParam().rule + "\r\n");
  // The Q ends the quiz where there is time for one, so that hardly any of the limit is used and
  // the minutes left at the closing are those of the rule.
  door.typeAtIdles({"N", "Q"});
  EXPECT_EQ(door.run({}), 0);
  EXPECT_EQ(contains(door.dosOutputWithoutAnsi(), outOfTime), GetParam().outOfTimeShown)
      << door.dosOutputWithoutAnsi();
}

// Two and three minutes sit on either side of the threshold. The negative value covers a caller
// whose time was gone before the quiz.
const MinutesLeftCase minutesLeftCases[] = {
    {"TwoLeft", "10,2", true},
    {"ThreeLeft", "10,3", false},
    {"NegativeLeft", "10,-5", true},
};

INSTANTIATE_TEST_SUITE_P(Limits, ClosingMinutes, testing::ValuesIn(minutesLeftCases),
                         test_support::caseName);

TEST(RunFlow, ThirteenTimeOutsInARowAskToComeBack) {
  DoorRun door;
  door.writeQuestionFile(someQuestions());
  door.writeDropFile(dropFileLines(localCaller()));
  door.typeAtIdles({"N"});
  // The switch /D1 cuts each answer wait to one second, so thirteen unanswered waits take about 13
  // seconds of the caller's 30 minutes and the run ends on time-outs, not on time.
  EXPECT_EQ(door.run({"/D1"}), 0);
  EXPECT_GE(runState.timeoutStreak, 13);
  const std::string output = door.dosOutputWithoutAnsi();
  EXPECT_TRUE(contains(output, tryAgain + "\r\n"));
  // Both lines are in the output, so comparing their first positions checks the order: the
  // invitation to come back precedes the thanks.
  EXPECT_LT(output.find(tryAgain), output.find(thanks));
  expectRestoredScreen(door);
}

TEST(RunFlow, ClosingLinesOfAColourCallerBlinkLocally) {
  DoorRun door;
  door.writeQuestionFile(someQuestions());
  door.writeFile("ZXQUANDR.LMT", "10,-5\r\n");
  door.typeAtIdles({"Y"});
  EXPECT_EQ(door.run({"/L"}), 0);
  const std::string& output = door.dosOutput();
  // The bytes sent carry only colour and the bold code 1, with no blink code. The blink exists in
  // the local text attribute alone, which ClosingLineAttributes checks byte by byte. The reset
  // follows the CR LF, not the text.
  EXPECT_TRUE(contains(output, "\x1b[31;40;1m" + outOfTime + "\r\n\x1b[00;40m"));
  EXPECT_TRUE(contains(output, "\x1b[34;40;1m" + thanks + "\r\n\x1b[00;40m"));
}

TEST(RunFlow, TwelveTimeOutsInARowDoNotAskToComeBack) {
  DoorRun door;
  door.writeQuestionFile(someQuestions());
  door.writeDropFile(dropFileLines(localCaller()));
  // Twelve waits of 15 seconds use three of five minutes: the loop stops on time.
  door.writeFile("ZXQUANDR.LMT", "10,5\r\n");
  door.typeAtIdles({"N"});
  EXPECT_EQ(door.run({"/D15"}), 0);
  // Twelve waits of 15 seconds are 180 seconds, which leaves two of the five minutes, the point at
  // which the out-of-time line is due. The streak is then one short of the thirteen that bring the
  // other message.
  ASSERT_EQ(runState.timeoutStreak, 12) << "the loop ended on time, not on time-outs";
  const std::string output = door.dosOutputWithoutAnsi();
  EXPECT_TRUE(contains(output, outOfTime));
  EXPECT_FALSE(contains(output, tryAgain));
}

// The local attribute in effect as each byte went to DOS output, recorded from the
// first byte on.
std::string attributeOfEachByte;

void recordAttributes() {
  attributeOfEachByte.push_back(static_cast<char>(platform::textAttribute()));
  // A hook set this way fires once, so the function sets itself again for the next byte. Without
  // this only the first attribute would be recorded.
  platform::test::afterOutputChars(1, recordAttributes);
}

struct ClosingLineCase {
  const char* name;
  bool remote;  // a caller on COM1 with carrier, from the drop file
  std::vector<std::string> arguments;
  // Left empty, no limit file is written. The time-out case needs that, since a negative limit
  // would end the run before any answer wait.
  std::string timeLimitRule;
  std::string text;
  uint8_t attribute;  // red 4 and blue 1 are the dark forms locally; 0x80 blinks
};
class ClosingLineAttributes : public testing::TestWithParam<ClosingLineCase> {};

TEST_P(ClosingLineAttributes, ColourAndBlinkOfAColourCallersClosingLines) {
  const ClosingLineCase& row = GetParam();
  DoorRun door;
  door.writeQuestionFile(someQuestions());
  if (row.remote) {
    // The carrier must be up before the run starts: a remote caller without it ends the run before
    // the first character, and no closing line would be written.
    door_io_test::attachCaller(true);
    door.writeDropFile(dropFileLines(door_test::DropFileCaller{}));
  }
  if (!row.timeLimitRule.empty()) door.writeFile("ZXQUANDR.LMT", row.timeLimitRule + "\r\n");
  door.typeAtIdles({"Y"});
  // The record is global and still holds the bytes of the case before, so it is emptied before the
  // hook is set. Both must happen before the run, or the offsets would not match the output.
  attributeOfEachByte.clear();
  platform::test::afterOutputChars(1, recordAttributes);
  EXPECT_EQ(door.run(row.arguments), 0);
  const std::string& output = door.dosOutput();
  // Equal sizes mean that entry i of the record belongs to byte i of the output. The comparison
  // below uses one offset for both, so it makes no sense if this fails.
  ASSERT_EQ(attributeOfEachByte.size(), output.size());
  const std::size_t at = output.rfind(row.text);
  ASSERT_NE(at, std::string::npos) << row.text;
  // Only the bytes of the text itself are compared, not the colour sequence before it or the CR LF
  // after it.
  EXPECT_EQ(attributeOfEachByte.substr(at, row.text.size()),
            std::string(row.text.size(), static_cast<char>(row.attribute)));
}

// The attributes add up from their parts: 0x84 is the blink bit 0x80 plus red 4, 0x81 the same bit
// plus blue 1, and 0x01 is blue without blinking.
const ClosingLineCase closingLineCases[] = {
    {"OutOfTimeRedBlinking", false, {"/L"}, "10,-5", outOfTime, 0x84},
    {"ThanksBlueSteady", false, {"/L"}, "10,-5", thanks, 0x01},
    {"TryAgainRedBlinking", false, {"/L", "/D1"}, "", tryAgain, 0x84},
    {"ReturningBlueBlinking", true, {}, "10,-5", standBy, 0x81},
};

INSTANTIATE_TEST_SUITE_P(Lines, ClosingLineAttributes, testing::ValuesIn(closingLineCases),
                         test_support::caseName);

// ------------------------------------------------------------------ early ends

TEST(RunEnds, QuestionFileMissingInALocalRun) {
  DoorRun door;
  EXPECT_EQ(door.run({"/L"}), 1);
  // A row comes back padded to 80 columns, so only its first 29 characters, the length of the
  // message, are compared.
  EXPECT_EQ(door.row(1).substr(0, 29), door_texts::dataFileNotFound);
  EXPECT_FALSE(contains(door.screenText(), door_texts::returning));
  EXPECT_FALSE(contains(door.dosOutput(), "\x1b")) << "no colour before the drop file is read";
  expectRestoredScreen(door);
}

TEST(RunEnds, QuestionFileMissingInARemoteRunSaysItReturns) {
  DoorRun door;
  door.writeDropFile(dropFileLines(door_test::DropFileCaller{}));
  EXPECT_EQ(door.run({}), 1);
  EXPECT_TRUE(contains(door.screenText(), door_texts::dataFileNotFound));
  // The text appears although remoteCaller is still false at this point, so the message cannot be
  // made to depend on that flag.
  EXPECT_TRUE(contains(door.screenText(), door_texts::returning));
  EXPECT_FALSE(runState.remoteCaller) << "the drop file has not been read yet";
  expectRestoredScreen(door);
}

TEST(RunEnds, DropFileMissingWithoutTheLocalSwitch) {
  DoorRun door;
  door.writeQuestionFile(someQuestions());
  EXPECT_EQ(door.run({}), 1);
  const std::string screen = door.screenText();
  // The expected text runs across several rows, which screenText joins with a line feed, so it
  // also checks that these lines follow each other with nothing between them.
  EXPECT_TRUE(contains(screen, door_texts::dropFileNotFound + "\n" + door_texts::halting + "\nLocal Usage:\n"
                               "ZXQUANDR /L /P C:\\ZX\\DISPLAY\\DORBUL1\n"));
  EXPECT_FALSE(runState.remoteCaller);
  EXPECT_TRUE(door.dosOutput().empty()) << "the usage goes to the local screen only";
  expectRestoredScreen(door);
}

TEST(RunEnds, SysopShiftF1AtTheFirstWait) {
  DoorRun door;
  door.writeQuestionFile(someQuestions());
  door.writeDropFile(dropFileLines(localCaller()));
  // The length is given because the key starts with a zero byte, at which a plain C string would
  // end. The second byte, 0x54, is 84, the extended code of Shift-F1.
  door.typeAtIdles({std::string("\0\x54", 2)});
  EXPECT_EQ(door.run({}), 1);
  EXPECT_FALSE(contains(door.dosOutput(), thanks));
  expectRestoredScreen(door);
}

TEST(RunEnds, CtrlCInTheMiddleOfATextEndsWith255) {
  DoorRun door;
  door.writeQuestionFile(someQuestions());
  door.writeDropFile(dropFileLines(localCaller()));
  // The hook runs while the 60th character is on its way and not yet recorded, so the output stops
  // at 59. This falls before the colour question, so no answer to it is typed.
  platform::test::afterOutputChars(60, [] { platform::test::typeKeys("\x03"); });
  EXPECT_EQ(door.run({}), 255);
  EXPECT_EQ(door.dosOutput().size(), 59u) << "the text stops at the Ctrl-C";
  expectRestoredScreen(door);
}

TEST(RunEnds, RemoteCallerWithoutCarrierEndsAtTheFirstCharacter) {
  DoorRun door;
  door.writeQuestionFile(someQuestions());
  door.writeDropFile(dropFileLines(door_test::DropFileCaller{}));
  // No line is attached to COM1, so there is no carrier. The run counts as a normal end, with code
  // 0, although nothing was written.
  EXPECT_EQ(door.run({}), 0);
  EXPECT_TRUE(runState.remoteCaller);
  EXPECT_TRUE(door.dosOutput().empty());
  expectRestoredScreen(door);
}

TEST(RunEnds, FatalInputOutputErrorReportsAndRestores) {
  DoorRun door;
  callerRecord.line1Value = 1;
  callerRecord.name = "Jane Caller";
  EXPECT_EQ(door.runInProgram([] {
    // The body runs without quandrelMain, so it has to install the exit procedure itself. Without
    // it nothing would restore the screen after the fatal error.
    platform::setExitProcedure(exitCleanup);
    drawStatusLine();
    fatalIoError(29);
  }),
            29);
  EXPECT_TRUE(contains(door.screenText(), door_texts::fatalError(29)));
  expectRestoredScreen(door);
}

TEST(RunEnds, ReadErrorInTheDropFileEndsWithItsNumber) {
  DoorRun door;
  door.writeQuestionFile(someQuestions());
  // A drop file that opens but cannot be read: the first bytes of this process's memory.
  std::filesystem::create_symlink("/proc/self/mem", door.directory() / "ZXDOORS.DAT");
  // The lowest addresses of a Linux process are not mapped, so opening the file succeeds and the
  // first read fails. The exit code and the message on the screen must carry the same number.
  EXPECT_EQ(door.run({}), 30);
  EXPECT_TRUE(contains(door.screenText(), door_texts::fatalError(30)));
  EXPECT_TRUE(door.dosOutput().empty());
  expectRestoredScreen(door);
}

// What the exit procedure installed before the door's own saw when it ran.
int earlierProcedureRuns = 0;
std::string row25WhenEarlierProcedureRan;

void earlierExitProcedure() {
  ++earlierProcedureRuns;
  // Row 25 is copied at the moment of the call, since afterwards it would be blank whichever of
  // the two procedures ran first.
  row25WhenEarlierProcedureRan = platform::test::rowText(25);
}

TEST(RunEnds, TheExitProcedureInstalledBeforeRunsOnceAfterTheDoors) {
  DoorRun door;
  door.writeQuestionFile(someQuestions());
  door.writeDropFile(dropFileLines(localCaller()));
  door.writeFile("ZXQUANDR.LMT", "10,-5\r\n");
  door.typeAtIdles({"N"});
  // Both globals outlive a test, so they are reset here. Old values from a repeated run could
  // otherwise spoil the count or satisfy the check of row 25.
  earlierProcedureRuns = 0;
  row25WhenEarlierProcedureRan.clear();
  EXPECT_EQ(door.runInProgram([] {
    // This has to come before quandrelMain, so that the door finds a procedure already installed
    // and must pass control on to it after its own.
    platform::setExitProcedure(earlierExitProcedure);
    quandrelMain();
  }),
            0);
  EXPECT_EQ(earlierProcedureRuns, 1);
  EXPECT_EQ(row25WhenEarlierProcedureRan, std::string(80, ' ')) << "the door's own procedure ran first";
  expectRestoredScreen(door);
}

// ------------------------------------------------------------------ start-up

TEST(RunStartUp, TopTenFilesWithoutALocation) {
  DoorRun door;
  EXPECT_EQ(door.run({"/L"}), 1);  // no question file: the names are set by then
  EXPECT_EQ(runState.topTenBase.str(), "ZXQUANDR");
  EXPECT_EQ(runState.topTenExtension.str(), ".TOP");
  EXPECT_FALSE(runState.topTenPathGiven);
  // The name is kept in a character array, and building a string from its data stops at the first
  // zero byte. The result is the base followed by the extension.
  EXPECT_EQ(std::string(topTenFile.name.data()), "ZXQUANDR.TOP");
  EXPECT_EQ(std::string(timeLimitFile.name.data()), "ZXQUANDR.LMT");
  EXPECT_EQ(std::string(dropFile.name.data()), "ZXDOORS.DAT");
}

TEST(RunStartUp, TopTenFilesAtAGivenLocation) {
  DoorRun door;
  // The extension given with the path is dropped: C:\DOORS\TOP.TXT leaves the base C:\DOORS\TOP,
  // and the file becomes TOP.BBS there instead of taking the .TOP used without a location.
  EXPECT_EQ(door.run({"/L", "/P", "C:\\DOORS\\TOP.TXT"}), 1);
  EXPECT_EQ(runState.topTenBase.str(), "C:\\DOORS\\TOP");
  EXPECT_EQ(runState.topTenExtension.str(), ".BBS");
  EXPECT_TRUE(runState.topTenPathGiven);
  EXPECT_EQ(std::string(topTenFile.name.data()), "C:\\DOORS\\TOP.BBS");
}

TEST(RunStartUp, ArgumentsAreSplitAtBlanksAndControlCharacters) {
  DoorRun door;
  // The whole command tail is one string here. The tab must separate /L from /D15 just as a blank
  // would, and the exit code 1 comes from the missing question file.
  EXPECT_EQ(door.run({"/L\t/D15  X"}), 1);
  EXPECT_TRUE(runState.localMode);
  EXPECT_EQ(runState.answerTimeoutSeconds, 15);
}

TEST(RunStartUp, FixedTextsAndTheDropFileFound) {
  DoorRun door;
  // An empty file is enough, since only its presence decides the name: the missing question file
  // ends the run before the drop file is read.
  door.writeFile("ZXMESS.DAT", "");
  EXPECT_EQ(door.run({"/L"}), 1);
  EXPECT_EQ(runState.bannerText.str(), door_texts::banner);
  EXPECT_EQ(runState.usageText.str(), "ZXQUANDR /L /P C:\\ZX\\DISPLAY\\DORBUL1");
  EXPECT_EQ(runState.dropFileName.str(), "ZXMESS.DAT");
}

TEST(RunStartUp, ASecondRunStartsFromTheStartValues) {
  std::string firstOutput;
  {
    // The block ends this DoorRun before the next one starts, and the output is copied to a string
    // outside it because it is needed after the door is gone.
    DoorRun door;
    door.writeQuestionFile(someQuestions());
    door.writeFile("ZXQUANDR.LMT", "10,-5\r\n");
    EXPECT_EQ(door.run({"/L"}), 0);
    firstOutput = door.dosOutput();
  }
  {
    DoorRun door;
    door.writeQuestionFile(someQuestions());
    door.writeFile("ZXQUANDR.LMT", "10,-5\r\n");
    door.typeAtIdles({"Y"});
    // This middle run changes what a careless start-up would carry over: colour is switched on and
    // the answer wait becomes 5 seconds.
    EXPECT_EQ(door.run({"/L", "/D5"}), 0);
    EXPECT_TRUE(callerRecord.ansiColour);
  }
  DoorRun door;
  door.writeQuestionFile(someQuestions());
  door.writeFile("ZXQUANDR.LMT", "10,-5\r\n");
  EXPECT_EQ(door.run({"/L"}), 0);
  // The third run repeats the first exactly, so any value left from the colour run would show up
  // as a difference in the bytes.
  EXPECT_EQ(door.dosOutput(), firstOutput);
  EXPECT_EQ(runState.answerTimeoutSeconds, 10);
}

// ------------------------------------------------------------------ title box

TEST(TitleBox, PlainBytes) {
  DoorRun door;
  door.runInProgram(showTitleBox);
  const std::string& output = door.dosOutput();
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < output.size();) {
    const std::size_t end = output.find("\r\n", start);
    // A last line without CR LF must stop the test here: adding 2 to npos wraps round to 1, and
    // the loop would start over without end.
    ASSERT_NE(end, std::string::npos);
    lines.push_back(output.substr(start, end - start));
    start = end + 2;
  }
  ASSERT_EQ(lines.size(), 8u);
  // The bytes are the double-line box characters of code page 437. With a corner at each end a
  // line is 1 + 45 + 1 = 47 bytes.
  const std::string bar(45, '\xCD');
  EXPECT_EQ(lines[0], "\xC9" + bar + "\xBB");
  EXPECT_EQ(lines[1], "\xBA     " + titleLine + "     \xBA");
  EXPECT_EQ(lines[2], "\xBA" + std::string(16, ' ') + "Version 1.0" + std::string(18, ' ') + "\xBA");
  EXPECT_EQ(lines[3], "\xBA         " + door_texts::doorTitle + "         \xBA");
  for (int credit = 4; credit <= 6; ++credit) {
    const std::string& line = lines[credit];
    ASSERT_EQ(line.size(), 47u);
    EXPECT_EQ(line.front(), '\xBA');
    EXPECT_EQ(line.back(), '\xBA');
    const std::string inner = line.substr(1, 45);
    const std::size_t left = inner.find_first_not_of(' ');
    // The last index inside the borders is 44, so this counts the blanks on the right. A text of
    // 20 characters leaves 25 blanks: it starts at 12 and ends at 31, giving 12 on the left and 13
    // on the right.
    const std::size_t right = 44 - inner.find_last_not_of(' ');
    ASSERT_NE(left, std::string::npos) << "a credit line has text";
    EXPECT_TRUE(right == left || right == left + 1) << "centred, the odd space on the right: " << inner;
  }
  EXPECT_EQ(lines[7], "\xC8" + bar + "\xBC");
}

TEST(TitleBox, YellowLinesForAColourCaller) {
  DoorRun door;
  // No colour question is asked when the box is drawn alone, so the flag is set directly.
  callerRecord.ansiColour = true;
  uint8_t attribute = 0;
  door.runInProgram([&] {
    showTitleBox();
    // The attribute is read inside the program, before its end can change it. It is still yellow,
    // 0x0E, although the last bytes sent were a reset.
    attribute = platform::textAttribute();
  });
  const std::string& output = door.dosOutput();
  EXPECT_EQ(countOf(output, "\x1b[33;40;1m"), 8u);
  EXPECT_EQ(countOf(output, "\r\n\x1b[00;40m"), 8u);
  // The colour sequence is 10 bytes long, so the 11th is the corner of the box: the colour is set
  // before anything is drawn.
  EXPECT_EQ(output.substr(0, 11), "\x1b[33;40;1m\xC9");
  EXPECT_EQ(attribute, 0x0E);
}

}  // namespace
