// The sysop's status line: its cells and colours, the window it leaves, the cursor.
#include <gtest/gtest.h>

#include <string>

#include "support/test_platform.h"
#include "door_state/caller_record.h"
#include "door_state/run_state.h"
#include "run/status_line.h"
#include "support/door_run.h"
#include "support/named_cases.h"

namespace {

using test_support::PrintTo;

using door_test::DoorRun;

// Column and row count from 1, as the cursor calls do, while the array counts from 0 and takes the
// row first: cellAt(40, 25) reads cells[24][39]. Neither argument is checked, so both must be at
// least 1.
const platform::Cell& cellAt(int column, int row) { return platform::screen().cells[row - 1][column - 1]; }

// Sets the global records the status line is drawn from. Tests change single fields after this
// call, because calling it again would put these values back.
void setCaller(bool localMode) {
  callerRecord.line1Value = 1;
  callerRecord.name = "Jane Caller";
  callerRecord.securityLevel = 10;
  callerRecord.callerSpeed = 14400;
  runState.localMode = localMode;
}

TEST(StatusLine, LocalRunShowsTheFieldsInTheirColumns) {
  DoorRun door;
  setCaller(true);
  door.runInProgram(drawStatusLine);
  // Offsets in the string are one less than screen columns, so offset 39 is column 40. Each
  // replacement is as long as the text it puts in, which keeps the row at 80 characters, and
  // comparing the whole row also catches stray text in the gaps.
  std::string expected(80, ' ');
  expected.replace(0, 5, "User:");
  expected.replace(6, 11, "Jane Caller");
  expected.replace(39, 9, "Security:");
  expected.replace(49, 2, "10");
  expected.replace(59, 5, "Baud:");
  expected.replace(65, 3, "N/A");
  EXPECT_EQ(door.row(25), expected);
}

TEST(StatusLine, RemoteRunShowsTheSpeed) {
  DoorRun door;
  setCaller(false);
  door.runInProgram(drawStatusLine);
  // The label fills offsets 59 to 63, a blank follows and the speed takes 65 to 69, so ten blanks
  // remain from offset 70.
  EXPECT_EQ(door.row(25).substr(59, 11), "Baud: 14400");
  EXPECT_EQ(door.row(25).substr(70), std::string(10, ' '));
}

TEST(StatusLine, ANegativeNumberIsWrittenWithItsSign) {
  DoorRun door;
  setCaller(true);
  callerRecord.securityLevel = -3;
  door.runInProgram(drawStatusLine);
  EXPECT_EQ(door.row(25).substr(49, 3), "-3 ");
}

TEST(StatusLine, ALongNameIsNotCutAndRunsOverTheLabelAfterIt) {
  DoorRun door;
  setCaller(true);
  callerRecord.name = CountedString(std::string(36, 'n'));  // columns 7 to 42
  door.runInProgram(drawStatusLine);
  // The name covers offsets 6 to 41 and the label begins at 39, so its first three letters vanish
  // under the name and "urity:" is left. This holds only if the label is written before the name.
  EXPECT_EQ(door.row(25).substr(6, 42), std::string(36, 'n') + "urity:");
  EXPECT_EQ(door.row(25).substr(49, 2), "10");
}

struct ColourCase {
  const char* name;
  bool colourDisplay;
  // The low four bits are the foreground and bits 4 to 6 the background: 0x1E is yellow on blue,
  // 0x17 light grey on blue.
  uint8_t valueAttribute;
};
class StatusLineColours : public testing::TestWithParam<ColourCase> {};

TEST_P(StatusLineColours, LabelsWhiteValuesByDisplayAllOnBlue) {
  platform::test::Options options;
  options.colourDisplay = GetParam().colourDisplay;
  DoorRun door(options);
  setCaller(true);
  door.runInProgram(drawStatusLine);
  EXPECT_EQ(cellAt(1, 25).attribute, 0x1F);    // "User:"
  EXPECT_EQ(cellAt(40, 25).attribute, 0x1F);   // "Security:"
  EXPECT_EQ(cellAt(60, 25).attribute, 0x1F);   // "Baud:"
  EXPECT_EQ(cellAt(7, 25).attribute, GetParam().valueAttribute);   // name
  EXPECT_EQ(cellAt(50, 25).attribute, GetParam().valueAttribute);  // level
  EXPECT_EQ(cellAt(66, 25).attribute, GetParam().valueAttribute);  // speed
  // The mask keeps the background bits alone, since the foreground of a blank cell does not show.
  EXPECT_EQ(cellAt(80, 25).attribute & 0x70, 0x10) << "the blank rest of the row is blue";
  EXPECT_EQ(cellAt(30, 25).attribute & 0x70, 0x10);
}

const ColourCase colourCases[] = {
    {"ColourAdapterYellow", true, 0x1E},
    {"NoAdapterLightGrey", false, 0x17},
};

INSTANTIATE_TEST_SUITE_P(Displays, StatusLineColours, testing::ValuesIn(colourCases),
                         test_support::caseName);

struct CursorCase {
  const char* name;
  int columnBefore;
  int rowBefore;
  int columnAfter;
  int rowAfter;
};
class StatusLineCursor : public testing::TestWithParam<CursorCase> {};

TEST_P(StatusLineCursor, MovesOneRowUpInsideTheWindow) {
  const CursorCase& row = GetParam();
  DoorRun door;
  setCaller(true);
  int column = 0, line = 0;
  door.runInProgram([&] {
    platform::setCursor(row.columnBefore, row.rowBefore);
    drawStatusLine();
    column = platform::cursorColumn();
    line = platform::cursorRow();
  });
  EXPECT_EQ(column, row.columnAfter);
  EXPECT_EQ(line, row.rowAfter);
  EXPECT_EQ(platform::screen().windowTop, 1);
  EXPECT_EQ(platform::screen().windowBottom, 24);
}

// Row 24 gives 23, so the cursor really moves up and is not merely held inside the 24-row window.
// Row 1 has no row above it, and there the cursor goes from column 30 to column 1.
const CursorCase cursorCases[] = {
    {"FromRow25", 1, 25, 1, 24},
    {"FromRow10", 5, 10, 5, 9},
    {"FromRow1StaysAtTheCorner", 30, 1, 1, 1},
    {"FromRow24", 80, 24, 80, 23},
};

INSTANTIATE_TEST_SUITE_P(Positions, StatusLineCursor, testing::ValuesIn(cursorCases),
                         test_support::caseName);

struct AfterCase {
  const char* name;
  bool colourDisplay;
  bool ansiColour;
  int16_t line1Value;
  uint8_t attributeAfter;  // from light cyan on blue before the call
};
class StatusLineAttribute : public testing::TestWithParam<AfterCase> {};

TEST_P(StatusLineAttribute, LeavesTheTextColoursTheRunStartsWith) {
  const AfterCase& row = GetParam();
  platform::test::Options options;
  options.colourDisplay = row.colourDisplay;
  DoorRun door(options);
  setCaller(true);
  callerRecord.ansiColour = row.ansiColour;
  callerRecord.line1Value = row.line1Value;
  uint8_t attribute = 0;
  door.runInProgram([&] {
    platform::setTextAttribute(0x1B);
    drawStatusLine();
    attribute = platform::textAttribute();
  });
  EXPECT_EQ(attribute, row.attributeAfter);
}

// Without ANSI the result is plain 0x07. With ANSI only the background turns black and the
// foreground last used stays: yellow from the values on a colour display, light grey without one,
// and with no line drawn 0x1B becomes 0x0B.
const AfterCase afterCases[] = {
    {"NoAnsiLightGrey", true, false, 1, 0x07},
    {"AnsiKeepsYellow", true, true, 1, 0x0E},
    {"AnsiOnMonoKeepsLightGrey", false, true, 1, 0x07},
    {"NoStatusLineNoAnsi", true, false, -1, 0x07},
    {"NoStatusLineAnsiKeepsTheForeground", true, true, -1, 0x0B},
};

INSTANTIATE_TEST_SUITE_P(Callers, StatusLineAttribute, testing::ValuesIn(afterCases),
                         test_support::caseName);

TEST(StatusLine, NegativeLine1DrawsNothingAndKeepsTheWholeScreen) {
  DoorRun door;
  setCaller(true);
  callerRecord.line1Value = -1;
  int row = 0;
  door.runInProgram([&] {
    platform::setCursor(3, 25);
    drawStatusLine();
    row = platform::cursorRow();
  });
  EXPECT_EQ(door.row(25), std::string(80, ' '));
  EXPECT_EQ(cellAt(1, 25).attribute, 0x07);
  EXPECT_EQ(platform::screen().windowBottom, 25);
  // The window was not shortened, so row 25 still belongs to it and the cursor need not move up.
  EXPECT_EQ(row, 25);
  EXPECT_EQ(platform::screen().attribute & 0x70, 0x00) << "background black afterwards";
}

}  // namespace
