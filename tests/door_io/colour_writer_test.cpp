// The colour writer: what the caller is sent and the attribute the local screen gets.
#include <gtest/gtest.h>

#include <string>

#include "door_io/colour_writer.h"
#include "platform/platform.h"
#include "door_state/caller_record.h"
#include "support/door_run.h"
#include "support/named_cases.h"

namespace {

using test_support::PrintTo;

using door_test::DoorRun;

// These strings stand above the case tables because the tables are built from them at start-up, in
// order of definition within the file; moved below, they would be used before they are
// constructed.
const std::string esc = "\x1b";
const std::string resetSequence = esc + "[00;40m";

// A call of writeColour with the attribute set before it, then the bytes and the attribute
// expected after it. Blink shows only in the attribute: red sends the same sequence with and
// without it, but leaves 0x84 instead of 0x04.
struct ColourCase {
  const char* name;
  bool ansiColour;
  ColourCode colour;
  bool blink;
  uint8_t attributeBefore;
  std::string output;
  uint8_t attributeAfter;
};
class ColourWriter : public testing::TestWithParam<ColourCase> {};

// Codes 1 to 7 replace the whole attribute, so blue turns 0x9E into 0x01. Colour zero keeps the
// background and drops the blink bit, 0x9E to 0x17, while code 8 keeps blink and foreground but
// clears the background, 0x9E to 0x8E.
TEST_P(ColourWriter, SendsTheSequencesAndSetsTheLocalAttribute) {
  const ColourCase& row = GetParam();
  DoorRun door;
  callerRecord.ansiColour = row.ansiColour;
  uint8_t attributeAfter = 0;
  door.runInProgram([&] {
    platform::setTextAttribute(row.attributeBefore);
    writeColour("Hi", row.colour, row.blink);
    attributeAfter = platform::textAttribute();
  });
  EXPECT_EQ(door.dosOutput(), row.output);
  EXPECT_EQ(attributeAfter, row.attributeAfter);
}

// 0x9E: yellow on blue, blinking: shows which bits each rule keeps. The codes stand
// as numbers here, so that the rows pin the numbering the names stand for.
const ColourCase colourCases[] = {
    {"PlainCallerIgnoresColourAndBlink", false, 4, true, 0x9E, "Hi", 0x17},
    {"PlainCallerColourZero", false, 0, false, 0x9E, "Hi", 0x17},
    {"ColourZeroKeepsTheBackground", true, 0, false, 0x9E, "Hi", 0x17},
    {"Blue", true, 1, false, 0x9E, esc + "[34;40;1mHi" + resetSequence, 0x01},
    {"Green", true, 2, false, 0x9E, esc + "[32;40;1mHi" + resetSequence, 0x02},
    {"Cyan", true, 3, false, 0x9E, esc + "[36;40;1mHi" + resetSequence, 0x03},
    {"Red", true, 4, false, 0x9E, esc + "[31;40;1mHi" + resetSequence, 0x04},
    {"Magenta", true, 5, false, 0x9E, esc + "[35;40;1mHi" + resetSequence, 0x05},
    {"YellowIsBrightLocally", true, 6, false, 0x9E, esc + "[33;40;1mHi" + resetSequence, 0x0E},
    {"WhiteIsBrightLocally", true, 7, false, 0x9E, esc + "[37;40;1mHi" + resetSequence, 0x0F},
    {"YellowBlinking", true, 6, true, 0x17, esc + "[33;40;1mHi" + resetSequence, 0x8E},
    {"RedBlinking", true, 4, true, 0x07, esc + "[31;40;1mHi" + resetSequence, 0x84},
    {"CodeAboveSevenPlainOnBlack", true, 8, false, 0x9E, "Hi", 0x8E},
};

INSTANTIATE_TEST_SUITE_P(Colours, ColourWriter, testing::ValuesIn(colourCases),
                         test_support::caseName);

// A text of textLength letters and what is left of it once sequences and line end are added.
struct CutCase {
  const char* name;
  bool ansiColour;
  std::size_t textLength;
  bool asLine;
  std::string expected;  // built from 't' characters
};
class ColourWriterLength : public testing::TestWithParam<CutCase> {};

// The limit covers the joined output, not the text alone. The colour sequence takes 10 characters
// and the reset 8, so 237 letters are the most that fit whole: 10 + 237 + 8 = 255. With 240
// letters only 5 characters of the reset remain, and from 245 on none.
TEST_P(ColourWriterLength, CutsTheOutputAt255Characters) {
  const CutCase& row = GetParam();
  DoorRun door;
  callerRecord.ansiColour = row.ansiColour;
  const CountedString text(std::string(row.textLength, 't'));
  door.runInProgram([&] {
    if (row.asLine) {
      // The line form puts CR LF between text and reset, so a long line loses its end first: 254
      // plain letters leave room for the CR alone.
      writeColourLine(text, colour::green, blinkOff);
    } else {
      writeColour(text, colour::green, blinkOff);
    }
  });
  EXPECT_EQ(door.dosOutput(), row.expected);
}

// The sequence expected for colour::green, the colour both calls in the length test use.
const std::string green = esc + "[32;40;1m";

const CutCase cutCases[] = {
    {"EmptyColouredStillSendsBothSequences", true, 0, false, green + resetSequence},
    {"EmptyPlainSendsNothing", false, 0, false, ""},
    {"ColouredFitsWhole", true, 237, false, green + std::string(237, 't') + resetSequence},
    {"ResetLosesItsEnd", true, 240, false, green + std::string(240, 't') + resetSequence.substr(0, 5)},
    {"ResetLostWhole", true, 245, false, green + std::string(245, 't')},
    {"TextLosesItsEnd", true, 250, false, green + std::string(245, 't')},
    {"LineEndBeforeTheReset", true, 3, true, green + "ttt\r\n" + resetSequence},
    {"PlainLine", false, 3, true, "ttt\r\n"},
    {"FullLineLosesItsLineEnd", false, 255, true, std::string(255, 't')},
    {"LineLosesTheLineFeedOnly", false, 254, true, std::string(254, 't') + "\r"},
};

INSTANTIATE_TEST_SUITE_P(Lengths, ColourWriterLength, testing::ValuesIn(cutCases),
                         test_support::caseName);

// Checks the screen cells rather than the bytes sent, so it covers how the console interprets the
// sequences.
TEST(ColourWriter, ColourSequencesAreShownByTheLocalConsole) {
  DoorRun door;
  callerRecord.ansiColour = true;
  door.runInProgram([] { writeColour("Hi", colour::yellow, blinkOff); });
  // The console's ANSI driver draws the caller's bright yellow.
  EXPECT_EQ(platform::screen().cells[0][0].character, 'H');
  // Sequence 33 selects colour 6 and the 1 adds the bright bit 8, which gives 0x0E.
  EXPECT_EQ(platform::screen().cells[0][0].attribute, 0x0E);
  // The blank in column 3 shows that the reset after the text was carried out and not printed as
  // characters.
  EXPECT_EQ(door.row(1).substr(0, 3), "Hi ");
}

}  // namespace
