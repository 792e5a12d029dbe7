// The renderer: the bytes it sends, checked against a model terminal.
#include "platform/tty/renderer.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>

#include "common/cp437.h"
#include "support/pty_session.h"
#include "support/named_cases.h"

namespace {

using test_support::PrintTo;

using pc::Cell;
using pty_test::TerminalModel;
using tty::BrightColours;
using tty::Frame;
using tty::TerminalPen;
using tty::TerminalSize;

// The terminal colour (0-15) that shows PC colour `pc`.
int terminalColourOf(int pc) {
  // PC colour numbers hold blue in bit 0 and red in bit 2, ANSI numbers the other way round. So
  // blue 1 becomes 4, red 4 becomes 1, cyan 3 becomes 6 and brown 6 becomes 3, while 0, 2, 5 and 7
  // keep their numbers.
  static constexpr int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  // The bright bit is carried over untouched: yellow 0x0E looks up entry 6, which gives 3, and
  // adding 8 makes 11.
  return ansi[pc & 7] + (pc & 8);
}

// Every cell of the terminal shows the frame's glyph in the frame's colours.
void expectModelShows(const TerminalModel& model, const Frame& frame, int rows, int columns) {
  // Rows and columns count from 1 in the model and from 0 in the frame, hence the minus ones. A
  // failed ASSERT leaves only this helper, so the calling test still runs its remaining checks.
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= columns; ++c) {
      const Cell& cell = frame.cells[r - 1][c - 1];
      const pty_test::ModelCell& shown = model.cell(r, c);
      ASSERT_EQ(shown.glyph, cp437::cp437ToUnicode(cell.character)) << "row " << r << " column " << c;
      ASSERT_EQ(shown.foreground, terminalColourOf(cell.attribute & 0x0F)) << "row " << r << " column " << c;
      // The mask keeps three background bits, because bit 7 of the attribute is blink and not a
      // bright background. For 0x9C this expects background 4 (PC blue 1), foreground 9 (PC light
      // red 12) and blink.
      ASSERT_EQ(shown.background, terminalColourOf((cell.attribute >> 4) & 0x07)) << "row " << r << " column " << c;
      ASSERT_EQ(shown.blink, (cell.attribute & 0x80) != 0) << "row " << r << " column " << c;
    }
  }
}

// A frame that uses every byte and many attributes.
Frame patternFrame() {
  Frame frame;
  for (int r = 0; r < platform::screenRows; ++r) {
    for (int c = 0; c < platform::screenColumns; ++c) {
      // The character is the cell's running number cut to a byte, so row 3 column 16, cell 256,
      // starts again at 0. The attribute changes every three columns and reaches 24 * 7 + 26 =
      // 194, so the lower rows also set the blink bit.
      frame.cells[r][c] = Cell{static_cast<uint8_t>(r * 80 + c), static_cast<uint8_t>((r * 7 + c / 3) & 0xFF)};
    }
  }
  // The cursor counts from 1, unlike the cell indexes. This place is not where drawing the last
  // cell leaves the terminal, so a full draw has to move the cursor there itself.
  frame.cursorRow = 24;
  frame.cursorColumn = 1;
  return frame;
}

// One attribute byte with the way bright colours are sent, and the exact bytes expected. The low
// four bits are the foreground, bits 4 to 6 the background and bit 7 blink.
struct AttributeCase {
  const char* name;
  uint8_t attribute;
  BrightColours bright;
  const char* sequence;
};

class AttributeSequence : public testing::TestWithParam<AttributeCase> {};

// The whole string is compared, so the order of the parameters counts: the reset 0, then blink 5
// or bold 1, then the foreground, then the background.
TEST_P(AttributeSequence, SelectsThePcColours) {
  EXPECT_EQ(tty::attributeSequence(GetParam().attribute, GetParam().bright), GetParam().sequence);
}

// The leading 0 in each sequence drops whatever the previous cell had switched on. Yellow 0x0E is
// 93 (90 + 3) in the aixterm style but 1;33 in the bold style. 0x9C splits into blink 5, light red
// 91 (90 + 1) and blue background 44 (40 + 4).
INSTANTIATE_TEST_SUITE_P(
    PcColours, AttributeSequence,
    testing::Values(AttributeCase{"LightGreyOnBlack", 0x07, BrightColours::aixterm, "\x1b[0;37;40m"},
                    AttributeCase{"BlueIsAnsiFour", 0x01, BrightColours::aixterm, "\x1b[0;34;40m"},
                    AttributeCase{"CyanIsAnsiSix", 0x03, BrightColours::aixterm, "\x1b[0;36;40m"},
                    AttributeCase{"RedIsAnsiOne", 0x04, BrightColours::aixterm, "\x1b[0;31;40m"},
                    AttributeCase{"BrownIsAnsiYellow", 0x06, BrightColours::aixterm, "\x1b[0;33;40m"},
                    AttributeCase{"YellowAixterm", 0x0E, BrightColours::aixterm, "\x1b[0;93;40m"},
                    AttributeCase{"YellowBold", 0x0E, BrightColours::bold, "\x1b[0;1;33;40m"},
                    AttributeCase{"WhiteOnBlue", 0x1F, BrightColours::aixterm, "\x1b[0;97;44m"},
                    AttributeCase{"BlackOnBrown", 0x60, BrightColours::aixterm, "\x1b[0;30;43m"},
                    AttributeCase{"BlinkingLightRedOnBlue", 0x9C, BrightColours::aixterm, "\x1b[0;5;91;44m"}),
    test_support::caseName);

TEST(RenderFrame, AFullDrawShowsEveryCellInItsColours) {
  const Frame frame = patternFrame();
  TerminalPen pen;
  TerminalModel model(25, 80);
  // A null previous frame asks for a full draw, as there is nothing to compare with. The default
  // TerminalSize has to cover all 25 x 80 cells for the check below to hold.
  model.feed(tty::renderFrame(nullptr, frame, TerminalSize{}, BrightColours::aixterm, pen));
  expectModelShows(model, frame, 25, 80);
  EXPECT_EQ(model.cursorRow(), 24);
  EXPECT_EQ(model.cursorColumn(), 1);
}

TEST(RenderFrame, OneChangedCellSendsOnlyThatCell) {
  Frame before;
  TerminalPen pen;
  // The returned bytes are dropped on purpose. The call is made for the pen, which must have gone
  // through the full draw before a difference is asked for.
  tty::renderFrame(nullptr, before, TerminalSize{}, BrightColours::aixterm, pen);
  Frame after = before;
  after.cells[4][9] = Cell{0xC9, 0x0E};
  const std::string bytes = tty::renderFrame(&before, after, TerminalSize{}, BrightColours::aixterm, pen);
  // Index [4][9] is row 5, column 10 on the terminal. The glyph for 0xC9 is U+2554, three bytes in
  // UTF-8. The last sequence takes the cursor back to the frame's own place, since writing the
  // cell moved it.
  EXPECT_EQ(bytes, "\x1b[5;10H\x1b[0;93;40m\xe2\x95\x94\x1b[1;1H");
}

TEST(RenderFrame, NothingChangedSendsNothing) {
  const Frame frame = patternFrame();
  TerminalPen pen;
  tty::renderFrame(nullptr, frame, TerminalSize{}, BrightColours::aixterm, pen);
  // The same frame stands for before and after, so cells, cursor place and cursor visibility all
  // agree.
  EXPECT_EQ(tty::renderFrame(&frame, frame, TerminalSize{}, BrightColours::aixterm, pen), "");
}

TEST(RenderFrame, CursorMovesAndHidesWithoutRedrawingCells) {
  Frame before;
  TerminalPen pen;
  tty::renderFrame(nullptr, before, TerminalSize{}, BrightColours::aixterm, pen);
  Frame after = before;
  after.cursorRow = 10;
  after.cursorColumn = 37;
  EXPECT_EQ(tty::renderFrame(&before, after, TerminalSize{}, BrightColours::aixterm, pen), "\x1b[10;37H");
  Frame hidden = after;
  hidden.cursorVisible = false;
  // The hidden frame keeps row 10, column 37 from its predecessor, so only the visibility differs
  // and no position is sent again.
  EXPECT_EQ(tty::renderFrame(&after, hidden, TerminalSize{}, BrightColours::aixterm, pen), "\x1b[?25l");
}

// A long run of random edits, each sent as a difference, leaves the terminal showing
// exactly the frame: the short gaps bridged, the cursor tracked across rows.
TEST(RenderFrame, DifferencesKeepTheTerminalEqualToTheScreen) {
  // The fixed seed gives the same edits on each run, so a failing round can be repeated.
  std::mt19937 random(7);
  Frame shown = patternFrame();
  TerminalPen pen;
  TerminalModel model(25, 80);
  model.feed(tty::renderFrame(nullptr, shown, TerminalSize{}, BrightColours::aixterm, pen));
  for (int round = 0; round < 200; ++round) {
    Frame next = shown;
    const int edits = 1 + static_cast<int>(random() % 12);
    for (int e = 0; e < edits; ++e) {
      const int r = static_cast<int>(random() % 25);
      const int c = static_cast<int>(random() % 80);
      const int length = 1 + static_cast<int>(random() % 6);
      // A run of edits stops at the right edge: one that starts at column index 78 with length 6
      // changes only 78 and 79.
      for (int i = c; i < std::min(80, c + length); ++i) {
        // Inside braces the two draws are made from left to right, character first, which keeps
        // the sequence of edits the same everywhere.
        next.cells[r][i] = Cell{static_cast<uint8_t>(random()), static_cast<uint8_t>(random())};
      }
    }
    next.cursorRow = 1 + static_cast<int>(random() % 25);
    next.cursorColumn = 1 + static_cast<int>(random() % 80);
    model.feed(tty::renderFrame(&shown, next, TerminalSize{}, BrightColours::aixterm, pen));
    // This has to follow the render call. Updated earlier, the two frames would be equal, and the
    // difference would hold none of the new edits.
    shown = next;
    expectModelShows(model, shown, 25, 80);
    ASSERT_EQ(model.cursorRow(), shown.cursorRow);
    ASSERT_EQ(model.cursorColumn(), shown.cursorColumn);
  }
}

TEST(RenderFrame, ASmallTerminalGetsTheTopLeftCornerOnly) {
  const Frame frame = patternFrame();
  TerminalPen pen;
  TerminalModel model(20, 60);
  // The pattern's cursor is at row 24, outside these 20 rows, which is why this test compares
  // cells only and leaves the cursor unchecked.
  model.feed(tty::renderFrame(nullptr, frame, TerminalSize{20, 60}, BrightColours::aixterm, pen));
  expectModelShows(model, frame, 20, 60);
}

TEST(RenderFrame, BoldBrightColoursShowAsBrightOnTheTerminal) {
  Frame frame;
  frame.cells[0][0] = Cell{'A', 0x0E};
  // The plain grey cell follows a bright one, so it shows whether bold is switched off again. If
  // it leaked, the model would report 15 here and not 7.
  frame.cells[0][1] = Cell{'B', 0x07};
  TerminalPen pen;
  TerminalModel model(25, 80);
  model.feed(tty::renderFrame(nullptr, frame, TerminalSize{}, BrightColours::bold, pen));
  expectModelShows(model, frame, 25, 80);
}

struct SizeCase {
  const char* name;
  TerminalSize size;
  const char* warning;
};

class TooSmallWarning : public testing::TestWithParam<SizeCase> {};

TEST_P(TooSmallWarning, SaysSoOnlyWhenTheScreenDoesNotFit) {
  EXPECT_EQ(tty::tooSmallWarning(GetParam().size), GetParam().warning);
}

// TerminalSize takes rows first, the message prints columns first: TerminalSize{40, 79} reads as
// 79 x 40. One short dimension is enough for a warning, however large the other is.
INSTANTIATE_TEST_SUITE_P(
    Sizes, TooSmallWarning,
    testing::Values(
        SizeCase{"ExactlyTheScreen", TerminalSize{25, 80}, ""},
        SizeCase{"Larger", TerminalSize{50, 132}, ""},
        SizeCase{"OneRowShort", TerminalSize{24, 80},
                 "quandrel: the terminal is 80 x 24; the screen needs 80 x 25 and is cut off until the terminal grows\n"},
        SizeCase{"OneColumnShortButTaller", TerminalSize{40, 79},
                 "quandrel: the terminal is 79 x 40; the screen needs 80 x 25 and is cut off until the terminal grows\n"},
        SizeCase{"WiderButShort", TerminalSize{20, 200},
                 "quandrel: the terminal is 200 x 20; the screen needs 80 x 25 and is cut off until the terminal grows\n"}),
    test_support::caseName);

// The cell at index 2 sits on terminal row 3, so the cursor goes to row 4. The three searches look
// for a colour reset, that position and a visible cursor, but not for their order.
TEST(EndScreen, LeavesTheCursorBelowTheLastUsedLine) {
  Frame frame;
  frame.cells[2][0] = Cell{'T', 0x07};
  const std::string bytes = tty::endScreen(frame, TerminalSize{40, 100});
  EXPECT_NE(bytes.find("\x1b[0m"), std::string::npos);
  EXPECT_NE(bytes.find("\x1b[4;1H"), std::string::npos);
  EXPECT_NE(bytes.find("\x1b[?25h"), std::string::npos);
}

TEST(EndScreen, AFullTerminalScrollsOneLineForTheShell) {
  Frame frame;
  frame.cells[24][0] = Cell{'x', 0x07};
  TerminalModel model(25, 80);
  // The letter is drawn by hand, as the model must already show the frame when the screen ends.
  // With row 25 in use there is no row below it, so the text has to move up to row 24 to free the
  // last line.
  model.feed("\x1b[25;1Hx");
  model.feed(tty::endScreen(frame, TerminalSize{25, 80}));
  EXPECT_EQ(model.rowText(24).substr(0, 1), "x");
  EXPECT_EQ(model.cursorRow(), 25);
  EXPECT_EQ(model.cursorColumn(), 1);
}

TEST(BeginScreen, ScrollsTheOldContentAwayAndClears) {
  TerminalModel model(25, 80);
  // Text is put on row 3 first, so the test can tell a cleared screen from one that was empty all
  // along.
  model.feed("\x1b[3;1Hshell output");
  model.feed(tty::beginScreen(TerminalSize{25, 80}));
  EXPECT_FALSE(model.contains("shell output"));
  EXPECT_EQ(model.cursorRow(), 1);
}

}  // namespace
