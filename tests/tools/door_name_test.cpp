// The caller's name made fit for the door's drop file.
#include <gtest/gtest.h>

#include "bridge/door_name.h"
#include "support/named_cases.h"

namespace {

using test_support::PrintTo;

// Runs doorName over a table of board names: blanks at the ends and control bytes go, UTF-8
// becomes single PC bytes, and the result is cut to 255 bytes.
struct NameCase {
  const char* name;
  std::string board;
  std::string door;
};

class DoorName : public testing::TestWithParam<NameCase> {};

TEST_P(DoorName, FitsTheDoorsField) { EXPECT_EQ(board::doorName(GetParam().board), GetParam().door); }

// UTF-8 is judged over the whole name: in the BrokenUtf8 row the sound pair c3 bc stays as it is
// because a lone c3 follows.
const NameCase nameCases[] = {
    {"Unchanged", "Jane Q Public", "Jane Q Public"},
    {"BlanksAtTheEndsGo", " \tJane Q  \t", "Jane Q"},
    {"InnerSpacesStay", "Jane  Q", "Jane  Q"},
    {"ControlBytesGo", "Ja\rne\n\x1a\x07\x7f Q", "Jane Q"},
    {"PcTextStays", "J\x81rgen \xdb", "J\x81rgen \xdb"},
    {"Utf8BecomesPcText", "J\xc3\xbcrgen \xc3\x89mile", "J\x81rgen \x90mile"},
    {"Utf8WithoutPcLetterIsAQuestionMark", "\xe6\x97\xa5\xe6\x9c\xac", "??"},
    {"BrokenUtf8IsTakenAsPcText", "\xc3\xbc\xc3", "\xc3\xbc\xc3"},
    {"OverlongUtf8IsTakenAsPcText", "\xc0\xaf", "\xc0\xaf"},
    {"CutToTheField", std::string(256, 'n') + "x", std::string(255, 'n')},
    {"NothingLeft", " \t\r ", ""},
};

INSTANTIATE_TEST_SUITE_P(Names, DoorName, testing::ValuesIn(nameCases), test_support::caseName);

}  // namespace
