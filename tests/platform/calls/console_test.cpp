// The console unit: window, cursor, attribute and windowed text output, and the
// row-24 rule the door's local output builds from it and DOS character output.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/calls/console.h"
#include "platform/platform.h"
#include "support/named_cases.h"
#include "support/test_platform.h"

namespace {

using test_support::PrintTo;

using namespace platform;

// Drives the windowed console calls and compares two views of one cursor: cursorColumn() and
// cursorRow() count from the window's top left, screen() from the screen's, both starting at 1.
// Cells and row text are indexed from 0, so column 11 is offset 10. The platform state is global,
// so each test starts from a reset and builds its own window and text. The last tests add DOS
// output, which moves the same cursor without regard to the window.
std::string rowStart(int row, size_t length) { return test::rowText(row).substr(0, length); }
uint8_t attributeAt(int column, int row) { return screen().cells[row - 1][column - 1].attribute; }

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { test::reset(); }
};

TEST_F(ConsoleTest, SetWindowMovesTheCursorToItsTopLeft) {
  setCursor(30, 12);
  // Screen position 30,12 lies inside the new window and would read as 26,10 if it were kept, so
  // 1,1 shows that the cursor moves even then.
  setWindow(5, 3, 60, 20);
  EXPECT_EQ(cursorColumn(), 1);
  EXPECT_EQ(cursorRow(), 1);
  EXPECT_EQ(screen().cursorColumn, 5);
  EXPECT_EQ(screen().cursorRow, 3);
}

TEST_F(ConsoleTest, WindowThatDoesNotFitTheScreenIsIgnored) {
  setWindow(1, 1, 80, 24);
  setCursor(4, 7);
  // Each case breaks one bound: left below 1, right above 80, bottom above 25, right before left,
  // bottom before top. The cursor at 4,7 also shows that a refused window does not home it.
  for (auto [left, top, right, bottom] : {std::array{0, 1, 80, 25}, std::array{1, 1, 81, 25},
                                          std::array{1, 1, 80, 26}, std::array{10, 1, 9, 25},
                                          std::array{1, 12, 80, 11}}) {
    setWindow(left, top, right, bottom);
    EXPECT_EQ(screen().windowBottom, 24) << left << "," << top << "," << right << "," << bottom;
    EXPECT_EQ(cursorColumn(), 4);
    EXPECT_EQ(cursorRow(), 7);
  }
}

TEST_F(ConsoleTest, CursorIsRelativeToTheWindowAndNotSetOutsideIt) {
  setWindow(11, 6, 30, 15);  // 20 columns, 10 rows
  setCursor(20, 10);
  EXPECT_EQ(screen().cursorColumn, 30);
  EXPECT_EQ(screen().cursorRow, 15);
  // One coordinate of each pair is out of range and the whole call is dropped: 0,5 would leave row
  // 5 if the good half were applied.
  for (auto [column, row] : {std::pair{21, 10}, std::pair{20, 11}, std::pair{0, 5}, std::pair{5, 0}}) {
    setCursor(column, row);
    EXPECT_EQ(cursorColumn(), 20) << column << "," << row;
    EXPECT_EQ(cursorRow(), 10) << column << "," << row;
  }
}

TEST_F(ConsoleTest, StatusLineCursorRuleFromRowOneStaysAtTopLeft) {
  // The status line's steps: remember the cursor, window to rows 1-24, then one row up.
  setCursor(1, 1);
  setWindow(1, 1, 80, 24);
  setCursor(1, 0);
  EXPECT_EQ(cursorColumn(), 1);
  EXPECT_EQ(cursorRow(), 1);
}

TEST_F(ConsoleTest, ClearWindowFillsOnlyTheWindowWithTheCurrentAttribute) {
  // One short of 2000 characters: filling the last cell would scroll the screen and leave row 25
  // blank before the clear is tried.
  consoleWrite(std::string(80 * 25 - 1, 'x'));
  setWindow(1, 25, 80, 25);
  setTextAttribute(0x1F);
  clearWindow();
  EXPECT_EQ(test::rowText(25), std::string(80, ' '));
  for (int column = 1; column <= 80; ++column) ASSERT_EQ(attributeAt(column, 25), 0x1F) << column;
  EXPECT_EQ(attributeAt(1, 24), 0x07);
  EXPECT_EQ(test::rowText(24), std::string(80, 'x'));
  EXPECT_EQ(cursorColumn(), 1);
  EXPECT_EQ(cursorRow(), 1);
}

struct AttributeCase {
  const char* name;
  uint8_t before;
  void (*operation)();
  uint8_t after;
};

class AttributeOperation : public ::testing::TestWithParam<AttributeCase> {};

TEST_P(AttributeOperation, GivesTheAttribute) {
  test::reset();
  setTextAttribute(GetParam().before);
  GetParam().operation();
  EXPECT_EQ(textAttribute(), GetParam().after);
}

// The low four bits are the foreground, the next three the background, the top bit blink. 0x9A is
// blink, background 1, foreground 10; colour 4 keeps only the background, giving 0x14. Colour 19
// is above 15, so its low bits 3 come out blinking as 0x83. Background 9 loses its fourth bit and
// becomes 1.
INSTANTIATE_TEST_SUITE_P(
    Console, AttributeOperation,
    ::testing::Values(
        AttributeCase{"ForegroundKeepsBackgroundClearsBlink", 0x9A, [] { setTextColour(4); }, 0x14},
        AttributeCase{"BrightForeground", 0x10, [] { setTextColour(14); }, 0x1E},
        AttributeCase{"ForegroundBlinking", 0x17, [] { setTextColour(14 + 128); }, 0x9E},
        AttributeCase{"ForegroundAbove15IsLowBitsBlinking", 0x00, [] { setTextColour(16 + 3); }, 0x83},
        AttributeCase{"BackgroundKeepsForegroundAndBlink", 0x8E, [] { setTextBackground(1); }, 0x9E},
        AttributeCase{"BackgroundBlack", 0x9F, [] { setTextBackground(0); }, 0x8F},
        AttributeCase{"BackgroundTakesThreeBits", 0x07, [] { setTextBackground(9); }, 0x17},
        AttributeCase{"HighIntensity", 0x17, [] { setHighIntensity(); }, 0x1F},
        AttributeCase{"HighIntensityTwiceIsStillSet", 0x0F, [] { setHighIntensity(); }, 0x0F}),
    test_support::caseName);

TEST_F(ConsoleTest, WriteUsesTheCurrentAttributeAndWrapsAtTheWindowEdge) {
  setWindow(11, 3, 20, 6);
  setTextAttribute(0x4E);
  // The window is ten columns wide, so the digits fill its first row and "AB" wraps, leaving the
  // cursor at 3,2.
  consoleWrite("0123456789AB");
  EXPECT_EQ(test::rowText(3).substr(10, 10), "0123456789");
  EXPECT_EQ(test::rowText(4).substr(10, 4), "AB  ");
  EXPECT_EQ(test::rowText(3).substr(20, 1), " ");  // nothing beyond the right edge
  EXPECT_EQ(attributeAt(11, 3), 0x4E);
  EXPECT_EQ(cursorColumn(), 3);
  EXPECT_EQ(cursorRow(), 2);
}

TEST_F(ConsoleTest, ControlCharacters) {
  setWindow(11, 3, 40, 10);
  consoleWrite("abc\rX");
  EXPECT_EQ(test::rowText(3).substr(10, 3), "Xbc");
  consoleWrite("\b\bY");  // back stops at the window's left edge, writes nothing
  EXPECT_EQ(test::rowText(3).substr(10, 3), "Ybc");
  consoleWrite("\a");
  EXPECT_EQ(cursorColumn(), 2);
  consoleWrite("\n");  // a line feed keeps the column
  EXPECT_EQ(cursorColumn(), 2);
  EXPECT_EQ(cursorRow(), 2);
}

TEST_F(ConsoleTest, LineFeedOnTheBottomRowScrollsTheWindowOnly) {
  consoleWrite(std::string(80, '#'));  // row 1, outside the window below
  setWindow(1, 2, 80, 5);
  // Four lines fill rows 2 to 5 exactly, so only the line end written below scrolls, and "one" is
  // the line lost.
  consoleWrite("one\r\ntwo\r\nthree\r\nfour");
  // Changed after the text is written, so 0x21 can appear only on the row the scroll blanks;
  // "four" moves up with its own 0x07.
  setTextAttribute(0x21);
  consoleWrite("\r\n");
  EXPECT_EQ(rowStart(1, 4), "####");
  EXPECT_EQ(rowStart(2, 4), "two ");
  EXPECT_EQ(rowStart(4, 4), "four");
  EXPECT_EQ(test::rowText(5), std::string(80, ' '));
  EXPECT_EQ(attributeAt(1, 5), 0x21);
  EXPECT_EQ(attributeAt(1, 4), 0x07);
  EXPECT_EQ(cursorRow(), 4);
  EXPECT_EQ(cursorColumn(), 1);
}

TEST_F(ConsoleTest, WrapOnTheBottomRightCellScrolls) {
  setWindow(1, 1, 10, 2);
  // The wrap comes with the tenth digit itself, not with the next character, so "first" has
  // already scrolled away.
  consoleWrite("first\r\n0123456789");
  EXPECT_EQ(test::rowText(1).substr(0, 10), "0123456789");
  EXPECT_EQ(test::rowText(2).substr(0, 10), std::string(10, ' '));
  EXPECT_EQ(cursorRow(), 2);
  EXPECT_EQ(cursorColumn(), 1);
}

TEST_F(ConsoleTest, WriteWithTheCursorBelowTheWindowStartsInsideIt) {
  setWindow(1, 1, 80, 24);
  dosPutChar('\r');
  for (int i = 0; i < 30; ++i) dosPutChar('\n');  // DOS output takes the cursor to row 25
  ASSERT_EQ(screen().cursorRow, 25);
  consoleWrite("Z");
  EXPECT_EQ(test::rowText(25)[0], ' ');
  EXPECT_EQ(test::rowText(24)[0], 'Z');
}

// The door's local output: a line feed with the cursor on row 24 of the window is
// turned into a windowed line end (which scrolls rows 1-24), the cursor goes to
// row 23, and the DOS line feed brings it back down to row 24.
void putLocalChar(uint8_t character) {
  // DOS output ignores the window, so a bare line feed on row 24 would step onto the status line
  // in row 25. Row 23 is set because the DOS line feed below still runs and adds one row.
  if (character == '\n' && cursorRow() == 24) {
    consoleWrite("\r\n");
    setCursor(cursorColumn(), 23);
  }
  dosPutChar(character);
}

TEST_F(ConsoleTest, RowTwentyFourRuleScrollsAboveTheStatusLine) {
  setWindow(1, 25, 80, 25);
  setTextAttribute(0x1F);
  clearWindow();
  consoleWrite("User: Jane");
  setWindow(1, 1, 80, 24);
  setTextAttribute(0x07);
  for (int line = 1; line <= 24; ++line) {
    for (char c : "line " + std::to_string(line)) putLocalChar(static_cast<uint8_t>(c));
    // The last line gets no line end, so nothing has scrolled yet and the next line feed accounts
    // for the whole shift.
    if (line < 24) {
      putLocalChar('\r');
      putLocalChar('\n');
    }
  }
  ASSERT_EQ(cursorRow(), 24);
  const std::string statusBefore = test::rowText(25);

  putLocalChar('\r');
  putLocalChar('\n');
  for (char c : std::string("line 25")) putLocalChar(static_cast<uint8_t>(c));

  EXPECT_EQ(test::rowText(25), statusBefore);
  EXPECT_EQ(attributeAt(1, 25), 0x1F);
  EXPECT_EQ(rowStart(1, 7), "line 2 ");
  EXPECT_EQ(rowStart(23, 7), "line 24");
  EXPECT_EQ(rowStart(24, 8), "line 25 ");
  EXPECT_EQ(screen().cursorRow, 24);
  EXPECT_EQ(cursorColumn(), 8);
}

}  // namespace
