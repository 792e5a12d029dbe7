// The dual output: the abort keys, both sides of the call, and the row-24 rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door_io/dual_output.h"
#include "door_io/key_input.h"
#include "caller_line.h"
#include "serial/rings.h"
#include "support/test_platform.h"
#include "support/door_run.h"
#include "support/named_cases.h"

namespace {

using test_support::PrintTo;

using door_test::DoorRun;
using namespace door_io_test;

// Puts a letter in column 1 of every row: 'a' on row 1 ... 'y' on row 25.
void markRows() {
  for (int row = 0; row < platform::screenRows; ++row) {
    platform::screen().cells[row][0].character = static_cast<uint8_t>('a' + row);
  }
}

// Takes rows from 1, as the cursor does, while the cells count from 0. After markRows a row that
// shows the letter of the row below it has been scrolled up by one.
char rowMark(int row) { return static_cast<char>(platform::screen().cells[row - 1][0].character); }

// Text expected on the screen: `text` from `column` of `row` on.
struct TextAt {
  int row;
  int column;
  std::string text;
};

// DOS output into the output window, the window 1-24 above the status line or the
// whole screen without one. Every row starts from marked rows ('a' on row 1 ...) and
// the cursor at `column`, `row` of the window; `marks` is column 1 of rows 1-25 after.
struct LocalCase {
  const char* name;
  int windowBottom;
  int column, row;
  void (*write)();
  std::string marks;
  std::vector<TextAt> texts;
  int columnAfter, rowAfter;
};
class PutLocalChar : public testing::TestWithParam<LocalCase> {};

TEST_P(PutLocalChar, ScrollsTheOutputWindowAndLeavesTheRowsBelowIt) {
  const LocalCase& row = GetParam();
  DoorRun door;
  int column = 0, cursorRow = 0;
  door.runInProgram([&] {
    setOutputWindow(1, row.windowBottom);
    markRows();
    platform::setCursor(row.column, row.row);
    row.write();
    column = platform::cursorColumn();
    cursorRow = platform::cursorRow();
  });
  std::string marks;
  for (int r = 1; r <= platform::screenRows; ++r) marks += rowMark(r);
  EXPECT_EQ(marks, row.marks) << "column 1 of rows 1-25";
  for (const TextAt& text : row.texts) {
    EXPECT_EQ(door.row(text.row).substr(text.column - 1, text.text.size()), text.text) << "row " << text.row;
  }
  EXPECT_EQ(cursorRow, row.rowAfter);
  EXPECT_EQ(column, row.columnAfter);
}

void lineFeed() { putLocalChar('\n'); }
void wrapPastColumn80() {
  for (char c : std::string("xyz\x1b[0m")) putLocalChar(static_cast<uint8_t>(c));
}
void fortyLines() {
  for (int line = 0; line < 40; ++line) writeLine("line");
}
void fortyNumberedLines() {
  for (int line = 0; line < 40; ++line) writeLine(CountedString("line " + std::to_string(line)));
}
// 75 full rows: the last character fills row 24, whose wrap scrolls the window.
void longTexts() {
  for (int text = 0; text < 30; ++text) writeText(CountedString(std::string(200, 't')));
}

const std::string unmarked = "abcdefghijklmnopqrstuvwxy";
const std::string blankRow(80, ' ');

const LocalCase localCases[] = {
    // The status row must not scroll.
    {"LineFeedOnRow24ScrollsTheWindowAndLeavesRow25", 24, 5, 24, lineFeed, "bcdefghijklmnopqrstuvwx y", {}, 1, 24},
    {"LineFeedAboveRow24OnlyMovesDown", 24, 5, 23, lineFeed, unmarked, {}, 5, 24},
    {"ManyLinesNeverReachRow25", 24, 1, 1, fortyLines, std::string(23, 'l') + " y",
     {{23, 1, "line "}, {24, 1, "     "}}, 1, 24},
    // DOS output wraps after column 80; on the window's bottom row that would put the
    // cursor on row 25, and the next character over the status line.
    {"AWrapOnRow24ScrollsTheWindowAndLeavesRow25", 24, 79, 24, wrapPastColumn80, "bcdefghijklmnopqrstuvwxzy",
     {{23, 79, "xy"}, {24, 1, "z "}}, 2, 24},
    {"LongTextsNeverReachRow25", 24, 1, 24, longTexts, std::string(23, 't') + " y",
     {{23, 1, std::string(80, 't')}, {24, 1, blankRow}}, 1, 24},
    // Without a status line the window is the whole screen: DOS output scrolls it.
    {"WithoutAStatusLineALineFeedOnRow24MovesToRow25", 25, 5, 24, lineFeed, unmarked, {}, 5, 25},
    {"WithoutAStatusLineManyLinesScrollTheWholeScreen", 25, 1, 1, fortyNumberedLines, std::string(24, 'l') + " ",
     {{1, 1, "line 16 "}, {23, 1, "line 38 "}, {24, 1, "line 39 "}, {25, 1, blankRow}}, 1, 25},
};

INSTANTIATE_TEST_SUITE_P(Writes, PutLocalChar, testing::ValuesIn(localCases), test_support::caseName);

// Escape sequences pass through unchanged, and writeLine and writeNewLine each add CR and LF.
TEST(WriteText, WritesEveryCharacterThroughDosOutput) {
  DoorRun door;
  door.runInProgram([] {
    writeText("ab\x1b[0m");
    writeLine("cd");
    writeNewLine();
  });
  EXPECT_EQ(door.dosOutput(), "ab\x1b[0mcd\r\n\r\n");
}

// The line end counts towards the 255 characters. After 254 characters there is room for the CR
// but not the LF; after 255 there is room for neither.
TEST(WriteLine, TheJoinedTextIsCutAt255Characters) {
  DoorRun door;
  door.runInProgram([] {
    writeLine(CountedString(std::string(254, 't')));
    writeLine(CountedString(std::string(255, 'u')));
  });
  EXPECT_EQ(door.dosOutput(), std::string(254, 't') + "\r" + std::string(255, 'u'));
}

// A key waiting before a text, and what writeText makes of it: whether the output is aborted and
// whether something is left to read afterwards.
struct AbortCase {
  const char* name;
  std::string typed;
  bool extended;  // typed[0] is a scan code, typed as an extended key
  bool aborts;
  bool keyLeftPending;
};
class AbortKeys : public testing::TestWithParam<AbortCase> {};

// writeText takes one key before it writes. A space, Ctrl-K or Ctrl-C sets abortOutput and the
// text is dropped; another key is lost and the text goes out. An extended key is read in two
// parts, of which only the first is taken, so its scan code stays behind.
TEST_P(AbortKeys, AKeyBeforeATextIsTakenAndMayStopIt) {
  const AbortCase& row = GetParam();
  DoorRun door;
  if (row.extended) {
    platform::test::typeExtendedKey(static_cast<uint8_t>(row.typed[0]));
  } else {
    platform::test::typeKeys(row.typed);
  }
  bool pendingAfter = false;
  EXPECT_EQ(door.runInProgram([&] {
    platform::setConsoleBreakCheck(false);  // as the door runs
    writeText("text");
    pendingAfter = platform::keyPressed();
  }),
            0);
  EXPECT_EQ(abortOutput, row.aborts);
  EXPECT_EQ(door.dosOutput(), row.aborts ? "" : "text");
  EXPECT_EQ(pendingAfter, row.keyLeftPending);
}

const AbortCase abortCases[] = {
    {"Space", " ", false, true, false},
    {"CtrlK", "\x0b", false, true, false},
    {"CtrlCIsTakenBeforeDosSeesIt", "\x03", false, true, false},
    {"DigitIsLost", "2", false, false, false},
    {"LetterIsLost", "q", false, false, false},
    {"OnlyOneKeyPerText", "xy", false, false, true},
    {"ExtendedKeyLeavesItsScanCode", "\x54", true, false, true},
};

INSTANTIATE_TEST_SUITE_P(Keys, AbortKeys, testing::ValuesIn(abortCases),
                         test_support::caseName);

// Scan code 84 is also the character code of T, so once writeText has taken the first part of the
// key, pollKey returns the rest as a typed T.
TEST(WriteText, ScanCodeOfAnExtendedKeyIsReadLaterAsAnOrdinaryKey) {
  DoorRun door;
  platform::test::typeExtendedKey(84);  // Shift-F1 while the door is writing
  uint8_t later = 0;
  EXPECT_EQ(door.runInProgram([&] {
    writeText("text");
    later = pollKey();
  }),
            0);
  EXPECT_EQ(later, 'T');
}

// The key is taken even though there is nothing to write, so an empty text still uses up a
// keystroke.
TEST(WriteText, EmptyTextStillTakesAKey) {
  DoorRun door;
  platform::test::typeKeys("5");
  bool pendingAfter = true;
  door.runInProgram([&] {
    writeText("");
    pendingAfter = platform::keyPressed();
  });
  EXPECT_FALSE(pendingAfter);
  EXPECT_TRUE(door.dosOutput().empty());
}

// The space arrives while the first text is on its way and is looked at when the second one
// starts, so the first goes out whole. The abort then stays set, which silences the third text as
// well.
TEST(WriteText, SpaceDuringATextStopsTheNextOneOnly) {
  DoorRun door;
  platform::test::afterOutputChars(2, [] { platform::test::typeKeys(" "); });
  door.runInProgram([] {
    writeText("first");
    writeText("second");
    writeText("third");
  });
  EXPECT_EQ(door.dosOutput(), "first");
  EXPECT_TRUE(abortOutput);
}

// One space silences both texts, and the output stays silent until resumeOutput clears the flag.
TEST(WriteText, ResumeOutputLetsTheNextTextThrough) {
  DoorRun door;
  platform::test::typeKeys(" ");
  door.runInProgram([] {
    writeText("skipped");
    writeText("skipped too");
    resumeOutput();
    writeText("shown");
  });
  EXPECT_EQ(door.dosOutput(), "shown");
  EXPECT_FALSE(abortOutput);
}

// What was silenced may have held a line end: the text that speaks again starts a
// line of its own; with nothing silenced, or at column 1, nothing is added.
struct ResumeCase {
  // The text before the abort decides the column in which the silence begins, and with it whether
  // a line end is added.
  const char* name;
  std::string before;  // written before the abort key
  bool aborted;
  std::string expected;
};
class ResumeOutput : public testing::TestWithParam<ResumeCase> {};

TEST_P(ResumeOutput, StartsALineOfItsOwnAfterSilence) {
  const ResumeCase& row = GetParam();
  DoorRun door;
  door.runInProgram([&row] {
    writeText(CountedString(row.before));
    // Typed between the two texts, so that the second one finds it and is silenced; without it
    // that text is shown and resumeOutput adds nothing.
    if (row.aborted) platform::test::typeKeys(" ");
    writeText("silenced\r\n");
    resumeOutput();
    // After abc the cursor stands inside a line, so CR and LF go out ahead of this text; after abc
    // with its own line end they do not.
    writeText("next");
  });
  EXPECT_EQ(door.dosOutput(), row.expected);
}

const ResumeCase resumeCases[] = {
    {"InsideALine", "abc", true, "abc\r\nnext"},
    {"AtColumnOne", "abc\r\n", true, "abc\r\nnext"},
    {"NothingSilenced", "abc", false, "abcsilenced\r\nnext"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ResumeOutput, testing::ValuesIn(resumeCases), test_support::caseName);

// The break check is not switched off here as it is in AbortKeys, so DOS output itself reacts to
// Ctrl-C. The key comes with the third character, and the run ends before that character counts as
// written.
TEST(WriteText, CtrlCDuringATextEndsTheProgramWith255) {
  DoorRun door;
  platform::test::afterOutputChars(3, [] { platform::test::typeKeys("\x03"); });
  EXPECT_EQ(door.runInProgram([] { writeText("abcdef"); }), 255);
  EXPECT_EQ(door.dosOutput(), "ab");
}

// The line has no carrier, yet the text goes out whole, because a local run does not ask for one.
TEST(WriteText, LocalRunNeedsNoCarrier) {
  DoorRun door;
  attachCaller(false);
  runState.remoteCaller = false;
  EXPECT_EQ(door.runInProgram([] { writeText("local"); }), 0);
  EXPECT_EQ(door.dosOutput(), "local");
}

TEST(WriteText, RemoteCallerGetsTheSameBytes) {
  DoorRun door;
  auto line = attachCaller(true);
  EXPECT_EQ(door.runInProgram([] {
    openCallerPort();
    // Measured after the port is open, so that output from the opening itself does not count.
    const std::size_t before = platform::test::dosOutput().size();
    writeText("\x1b[33mHello\r\n");
    // The idle passes give the line time to carry the bytes before transmitted is read after the
    // run.
    for (int pass = 0; pass < 2000; ++pass) platform::idle();
    EXPECT_EQ(platform::test::dosOutput().substr(before), "\x1b[33mHello\r\n");
  }),
            0);
  EXPECT_EQ(line->transmitted(), "\x1b[33mHello\r\n");
}

TEST(WriteText, CarrierLostEndsTheRunBeforeTheFirstCharacter) {
  DoorRun door;
  attachCaller(false);
  std::size_t before = 0;
  EXPECT_EQ(door.runInProgram([&] {
    openCallerPort();
    before = platform::test::dosOutput().size();
    writeText("never shown");
    // Exit code 7 would mean that writeText came back; the 0 expected shows that it ended the run
    // itself.
    platform::endProgram(7);
  }),
            0);
  EXPECT_EQ(door.dosOutput().size(), before);
}

TEST(WriteText, CarrierLostInTheMiddleOfATextEndsTheRunThere) {
  DoorRun door;
  auto line = attachCaller(true);
  std::size_t before = 0;
  EXPECT_EQ(door.runInProgram([&] {
    openCallerPort();
    before = platform::test::dosOutput().size();
    // The hook holds its own copy of the shared pointer, so the line is there whenever the hook
    // runs.
    platform::test::afterOutputChars(3, [line] {
      line->setCarrier(false);
      platform::delay(1);  // the UART sees the line's new state
    });
    writeText("abcdef");
    platform::endProgram(7);
  }),
            0);
  // The carrier goes as "c" reaches the screen; the test before "d" ends the run.
  EXPECT_EQ(door.dosOutput().substr(before), "abc");
  // Bytes still on their way to the caller get time to go out, so that the check sees the three
  // characters sent before the carrier was lost.
  for (int pass = 0; pass < 100; ++pass) platform::idle();
  EXPECT_EQ(line->transmitted(), "abc");
}

// A key from the caller's side aborts the output in the same way as one typed locally.
TEST(WriteText, CallersSpaceStopsTheNextText) {
  DoorRun door;
  auto line = attachCaller(true);
  door.runInProgram([&] {
    openCallerPort();
    line->send(" ");
    // The space must be in the receive ring before writeText looks for a key, or the text would go
    // out. A failed ASSERT leaves just the lambda, so the checks after the run are still made.
    ASSERT_TRUE(waitForReceived(1));
    const std::size_t before = platform::test::dosOutput().size();
    writeText("dropped");
    EXPECT_EQ(platform::test::dosOutput().size(), before);
  });
  EXPECT_TRUE(abortOutput);
  // The space was taken out of the ring, so it does not turn up later as input.
  EXPECT_FALSE(rxAvailable());
}

TEST(PutRemoteChar, SendsNothingInALocalRun) {
  DoorRun door;
  auto line = attachCaller(true);
  runState.remoteCaller = false;
  door.runInProgram([] {
    putRemoteChar('x');
    // Gives a byte that had been sent time to show up on the line before the check for silence.
    for (int pass = 0; pass < 100; ++pass) platform::idle();
  });
  EXPECT_EQ(line->transmitted(), "");
}

}  // namespace
