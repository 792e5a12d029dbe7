// DOS character output: the teletype rules, the ANSI console driver and the Ctrl-C
// check that ends the program with 255.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/calls/console.h"
#include "platform/platform.h"
#include "support/named_cases.h"
#include "support/test_platform.h"

namespace {

using test_support::PrintTo;

using namespace platform;

// Sends text byte by byte through dosPutChar and checks the cells, the cursor and the recorded
// bytes. With the ANSI driver, escape sequences are taken out of the text and change the driver's
// own colours or the cursor; without it they are shown like other characters. The final tests
// queue keys and run a program body, then compare its exit code with how much was written before
// Ctrl-C was seen. Screen, key queue and driver are global state, so each test begins with a
// reset.
void put(std::string_view text) {
  for (char c : text) dosPutChar(static_cast<uint8_t>(c));
}
uint8_t attributeAt(int column, int row) { return screen().cells[row - 1][column - 1].attribute; }

class DosOutputTest : public ::testing::Test {
 protected:
  void SetUp() override { test::reset(); }
};

struct SgrCase {
  const char* name;
  const char* sequence;  // written after ESC
  uint8_t attribute;
};

class AnsiColour : public ::testing::TestWithParam<SgrCase> {};

TEST_P(AnsiColour, SetsTheAttributeItWritesWith) {
  test::reset();
  // A colour shows only on what is written after it, hence the "A"; column 2 afterwards proves
  // that the sequence itself printed nothing.
  put("\x1b" + std::string(GetParam().sequence) + "A");
  EXPECT_EQ(test::rowText(1)[0], 'A');
  EXPECT_EQ(attributeAt(1, 1), GetParam().attribute);
  EXPECT_EQ(screen().cursorColumn, 2);
}

// ANSI numbers red 1 and blue 4, the attribute byte the other way round: 34 gives 1, and with the
// bright bit 0x09. Red on blue is 0x14, which reverse swaps to 0x41. Concealed copies the
// background into the foreground, so green on blue becomes 0x11. An empty parameter counts as 0, a
// reset, so "[5;m" ends without blink.
INSTANTIATE_TEST_SUITE_P(
    DosOutput, AnsiColour,
    ::testing::Values(
        SgrCase{"BrightBlueOnBlack", "[34;40;1m", 0x09}, SgrCase{"BrightGreen", "[32;40;1m", 0x0A},
        SgrCase{"BrightCyan", "[36;40;1m", 0x0B}, SgrCase{"BrightRed", "[31;40;1m", 0x0C},
        SgrCase{"BrightMagenta", "[35;40;1m", 0x0D}, SgrCase{"BrightYellow", "[33;40;1m", 0x0E},
        SgrCase{"BrightWhite", "[37;40;1m", 0x0F}, SgrCase{"ResetWithDoubleZero", "[31;1m\x1b[00;40m", 0x07},
        SgrCase{"EmptyIsReset", "[35;44m\x1b[m", 0x07}, SgrCase{"BlackOnBlueBackground", "[30;44m", 0x10},
        SgrCase{"YellowBackground", "[43m", 0x67}, SgrCase{"Blink", "[5m", 0x87},
        SgrCase{"EmptyParameterAfterBlinkIsZero", "[5;m", 0x07}, SgrCase{"Reverse", "[7m", 0x70},
        SgrCase{"ReverseOfRedOnBlue", "[31;44;7m", 0x41}, SgrCase{"Concealed", "[32;44;8m", 0x11},
        SgrCase{"SettingsAccumulate", "[1m\x1b[5m\x1b[36m", 0x8B},
        SgrCase{"UnknownCodesIgnored", "[4;22;91;33m", 0x06}),
    test_support::caseName);

struct MoveCase {
  const char* name;
  const char* sequence;  // written after ESC, with the cursor at column 10, row 5
  int column, row;
};

class AnsiCursor : public ::testing::TestWithParam<MoveCase> {};

TEST_P(AnsiCursor, MovesTheCursor) {
  test::reset();
  put("\x1b[5;10H\x1b" + std::string(GetParam().sequence));
  EXPECT_EQ(screen().cursorColumn, GetParam().column);
  EXPECT_EQ(screen().cursorRow, GetParam().row);
}

// Positions give the row first, and a missing number counts as 1. A count of 0 also moves by one,
// from column 10 to 9. In the swallowed cases a single printed character would move the cursor
// past column 10.
INSTANTIATE_TEST_SUITE_P(
    DosOutput, AnsiCursor,
    ::testing::Values(MoveCase{"PositionRowColumn", "[12;40H", 40, 12}, MoveCase{"PositionWithF", "[3;7f", 7, 3},
                      MoveCase{"PositionDefaultsToHome", "[H", 1, 1}, MoveCase{"PositionRowOnly", "[8H", 1, 8},
                      MoveCase{"PositionClampedToScreen", "[99;200H", 80, 25}, MoveCase{"Up", "[2A", 10, 3},
                      MoveCase{"UpDefaultOne", "[A", 10, 4}, MoveCase{"UpStopsAtRowOne", "[9A", 10, 1},
                      MoveCase{"Down", "[3B", 10, 8}, MoveCase{"DownStopsAtRow25", "[40B", 10, 25},
                      MoveCase{"Right", "[5C", 15, 5}, MoveCase{"RightStopsAtColumn80", "[99C", 80, 5},
                      MoveCase{"Left", "[4D", 6, 5}, MoveCase{"LeftZeroIsOne", "[0D", 9, 5},
                      MoveCase{"SaveAndRestore", "[s\x1b[1;1H\x1b[u", 10, 5},
                      MoveCase{"UnknownSequenceSwallowed", "[?25l", 10, 5},
                      MoveCase{"EscapeWithoutBracketSwallowed", "7", 10, 5}),
    test_support::caseName);

TEST_F(DosOutputTest, ClearScreenUsesTheDriverColoursAndGoesHome) {
  put("some text\r\nmore");
  // Only the background is set, so the default foreground 7 stays and the blanks get 0x17.
  put("\x1b[44m\x1b[2J");
  for (int row = 1; row <= 25; ++row) ASSERT_EQ(test::rowText(row), std::string(80, ' ')) << row;
  EXPECT_EQ(attributeAt(80, 25), 0x17);
  EXPECT_EQ(screen().cursorColumn, 1);
  EXPECT_EQ(screen().cursorRow, 1);
}

TEST_F(DosOutputTest, EraseToEndOfLineKeepsTheCursor) {
  put("0123456789\r\nnext line");
  // The erase includes the cursor's own cell: "3" in column 4 goes, while column 3 keeps its 0x07.
  put("\x1b[1;4H\x1b[41m\x1b[K");
  EXPECT_EQ(test::rowText(1).substr(0, 4), "012 ");
  EXPECT_EQ(attributeAt(4, 1), 0x47);
  EXPECT_EQ(attributeAt(80, 1), 0x47);
  EXPECT_EQ(attributeAt(3, 1), 0x07);
  EXPECT_EQ(test::rowText(2).substr(0, 9), "next line");
  EXPECT_EQ(screen().cursorColumn, 4);
}

TEST_F(DosOutputTest, IgnoresTheWindowAndTheCurrentAttribute) {
  setWindow(20, 5, 40, 10);
  setTextAttribute(0x4F);
  put("\x1b[1;1Hx");
  EXPECT_EQ(test::rowText(1)[0], 'x');
  EXPECT_EQ(attributeAt(1, 1), 0x07);
}

TEST_F(DosOutputTest, WrapsAtColumn80AndExpandsTabs) {
  // Tab stops are eight columns apart, so the tab goes from column 3 to column 9.
  put("ab\tc");
  EXPECT_EQ(test::rowText(1).substr(0, 10), "ab      c ");
  put("\r\x1b[1;79Hxyz");
  EXPECT_EQ(test::rowText(1).substr(78, 2), "xy");
  EXPECT_EQ(test::rowText(2)[0], 'z');
  EXPECT_EQ(screen().cursorColumn, 2);
}

TEST_F(DosOutputTest, LineFeedOnRow25ScrollsTheWholeScreen) {
  setWindow(1, 1, 80, 24);  // the window does not hold DOS output back
  // The colours change after "bottom" is written, so 0x12 can come only from blanking the new row.
  // Six letters leave the cursor in column 7.
  put("top\x1b[25;1Hbottom\x1b[32;44m\n");
  EXPECT_EQ(test::rowText(24).substr(0, 6), "bottom");
  EXPECT_EQ(test::rowText(25), std::string(80, ' '));
  EXPECT_EQ(attributeAt(1, 25), 0x12);
  EXPECT_NE(test::rowText(1).substr(0, 3), "top");
  EXPECT_EQ(screen().cursorRow, 25);
  EXPECT_EQ(screen().cursorColumn, 7);  // a line feed keeps the column
}

TEST_F(DosOutputTest, BackspaceIsNotDestructiveAndBellShowsNothing) {
  put("abc\b\b\a");
  EXPECT_EQ(screen().cursorColumn, 2);
  EXPECT_EQ(test::rowText(1).substr(0, 3), "abc");
  put("\r\b");
  EXPECT_EQ(screen().cursorColumn, 1);
}

TEST_F(DosOutputTest, ControlCharacterInsideASequenceEndsItAndActs) {
  // Were the sequence still open after the line feed, "A" would complete a cursor-up of three and
  // print nothing.
  put("\x1b[3\nA");
  EXPECT_EQ(test::rowText(2)[0], 'A');
}

TEST(DosOutputWithoutDriver, CharactersKeepTheCellAttributeAndEscapeShows) {
  test::reset({.ansiDriver = false});
  // The "[" lands in this cell, after the escape character in column 1, and must change its
  // character only.
  screen().cells[0][1].attribute = 0x1E;
  put("\x1b[31m");
  EXPECT_EQ(test::rowText(1).substr(0, 5), "\x1b[31m");
  EXPECT_EQ(attributeAt(1, 1), 0x07);
  EXPECT_EQ(attributeAt(2, 1), 0x1E);
  put("\x1b[25;1H");
  EXPECT_EQ(screen().cursorRow, 1);
}

TEST(DosOutputWithoutDriver, LineFeedOnRow25BlanksInLightGrey) {
  test::reset({.ansiDriver = false});
  // Set directly, because without the driver no sequence can position the cursor.
  screen().cursorRow = 25;
  // A scroll that copied the old row's attribute would leave 0x1F in the blank row instead of
  // 0x07.
  for (auto& cell : screen().cells[24]) cell = Cell{'s', 0x1F};
  put("\n");
  EXPECT_EQ(test::rowText(24), std::string(80, 's'));
  EXPECT_EQ(test::rowText(25), std::string(80, ' '));
  EXPECT_EQ(attributeAt(40, 25), 0x07);
}

TEST_F(DosOutputTest, RecordsEveryByteWritten) {
  put("\x1b[1mhi\r\n");
  EXPECT_EQ(test::dosOutput(), "\x1b[1mhi\r\n");
}

// ---- the Ctrl-C check

std::vector<std::string> trace;

void traceExitProcedure() {
  trace.push_back("exit:" + test::rowText(1).substr(0, 12));
}

// The final trace entry is reached only if no output call ends the program.
void writeLongText() {
  setExitProcedure(traceExitProcedure);
  for (int i = 0; i < 50; ++i) dosPutChar(static_cast<uint8_t>('a' + i % 26));
  trace.push_back("main finished");
}

TEST_F(DosOutputTest, CtrlCTypedDuringOutputEndsTheRunWith255AfterTheExitProcedures) {
  // The trace is a variable of this file, which the platform reset does not clear.
  trace.clear();
  // The key arrives with the sixth character, and the check comes before that character is
  // written, so "f" is missing from both the screen and the record.
  test::afterOutputChars(6, [] { test::typeKeys("\x03"); });
  EXPECT_EQ(runProgram({"QUANDREL"}, writeLongText), 255);
  EXPECT_EQ(trace, std::vector<std::string>{"exit:abcde       "});
  EXPECT_EQ(test::dosOutput(), "abcde");
  EXPECT_FALSE(keyPressed());  // the Ctrl-C was taken
}

TEST_F(DosOutputTest, OtherKeysAheadOfCtrlCDoNotStopOutput) {
  trace.clear();
  // Only the key at the head of the queue is looked at, so "x" hides the Ctrl-C and must still be
  // there to read afterwards.
  test::typeKeys("x\x03");
  EXPECT_EQ(runProgram({"QUANDREL"}, writeLongText), 0);
  EXPECT_EQ(test::dosOutput().size(), 50u);
  EXPECT_EQ(readKey(), 'x');
}

TEST_F(DosOutputTest, ScanCodeThreeOfAnExtendedKeyIsNotCtrlC) {
  test::typeExtendedKey(3);
  // An extended key reads as 0 and then its scan code. Taking the 0 first leaves a bare 3 next in
  // line, the same value as Ctrl-C, and it must survive the output.
  EXPECT_EQ(readKey(), 0);
  EXPECT_EQ(test::run([] { put("ok"); }), 0);
  EXPECT_EQ(test::dosOutput(), "ok");
  EXPECT_EQ(readKey(), 3);
}

TEST_F(DosOutputTest, CtrlCEndsOutputEvenWithTheConsoleCheckOff) {
  EXPECT_EQ(test::run([] {
              setConsoleBreakCheck(false);
              test::typeKeys("\x03");
              dosPutChar('a');
            }),
            255);
  EXPECT_EQ(test::dosOutput(), "");
}

}  // namespace
