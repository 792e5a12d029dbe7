// The guest's name as typed: echo, rub-out, the length limit, Enter and leaving.
#include <gtest/gtest.h>

#include "bridge/name_editor.h"
#include "support/named_cases.h"

namespace {

using test_support::PrintTo;
using State = guest::NameEditor::State;

struct TypingCase {
  const char* name;
  std::string keys;
  State state;
  std::string typed;
  std::string echo;
};

class NameTyping : public testing::TestWithParam<TypingCase> {};

TEST_P(NameTyping, EchoesAndEnds) {
  guest::NameEditor editor;
  std::string echo;
  // The cast keeps bytes such as \x80 and \xff at 128 and 255 where char is signed. Feeding goes
  // on after the editor has ended, so "Jo\r\nmore" also checks that neither the line feed nor
  // "more" adds to the name or the echo.
  for (char key : GetParam().keys) editor.feed(static_cast<uint8_t>(key), echo);
  EXPECT_EQ(editor.state(), GetParam().state);
  EXPECT_EQ(editor.name(), GetParam().typed);
  EXPECT_EQ(echo, GetParam().echo);
}

// A rub-out echoes backspace, space, backspace, which blanks the character on the caller's screen,
// and a key that is refused with a bell echoes \a. Name and echo can differ: "Jo  " followed by
// Enter echoes both spaces but yields "Jo". In "J\b\r" the rub-out empties the name again, so
// Enter rings and the state stays typing.
const TypingCase typingCases[] = {
    {"EnterEnds", "Jane\r", State::done, "Jane", "Jane\r\n"},
    {"LineFeedEnds", "Jo\n", State::done, "Jo", "Jo\r\n"},
    {"KeysAfterEnterAreNotTaken", "Jo\r\nmore", State::done, "Jo", "Jo\r\n"},
    {"StillTyping", "Jan", State::typing, "Jan", "Jan"},
    {"BackspaceRubsOut", "Jax\be\r", State::done, "Jae", "Jax\b \be\r\n"},
    {"DeleteRubsOut", "Jx\x7f" "o\r", State::done, "Jo", "Jx\b \bo\r\n"},
    {"RubOutOfNothingDoesNothing", "\b\x7fJ\r", State::done, "J", "J\r\n"},
    {"EnterOnNothingRings", "\r\rJ\r", State::done, "J", "\a\aJ\r\n"},
    {"LeadingSpaceRings", " J\r", State::done, "J", "\aJ\r\n"},
    {"TrailingSpacesGo", "Jo  \r", State::done, "Jo", "Jo  \r\n"},
    {"SpacesOnlyAfterRubOutRing", "J\b\r", State::typing, "", "J\b \b\a"},
    {"ControlAndHighBytesAreNoName", "J\x01\x1b\x80\xffo\r", State::done, "Jo", "Jo\r\n"},
    {"CtrlCLeaves", "Ja\x03", State::cancelled, "Ja", "Ja\r\n"},
    {"CtrlDLeaves", "\x04", State::cancelled, "", "\r\n"},
    {"ThirtyCharacters", std::string(30, 'a') + "\r", State::done, std::string(30, 'a'),
     std::string(30, 'a') + "\r\n"},
    {"TheThirtyFirstRings", std::string(31, 'a') + "\r", State::done, std::string(30, 'a'),
     std::string(30, 'a') + "\a\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Keys, NameTyping, testing::ValuesIn(typingCases), test_support::caseName);

}  // namespace
