// The top-ten list as the caller sees it, read from the plain file, and its questions.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "game/top_ten.h"
#include "game_fixture.h"
#include "support/door_texts.h"
#include "support/named_cases.h"

namespace {

using test_support::PrintTo;

using namespace game_test;

// Runs showTopTenList against a list file prepared in each test, then compares the output, the
// entries left in topTenList and the colour setting in callerRecord. The expected text comes from
// two helpers, one for the file's bytes and one for the screen. The later tests cover the colour
// question after the list: which keys switch colour on, and how long it waits on the simulated
// clock.
const std::string title = "             - Top Ten Review -";
const std::string colourQuestion = door_texts::promptIndent + door_texts::colourQuestion;
const std::string defaultLine = defaultTopTenLine;

std::string plainFile(const std::vector<std::string>& entries) {
  std::string text = banner + "\r\n" + title + "\r\n";
  for (const std::string& entry : entries) text += entry + "\r\n";
  return text;
}

// Differs from plainFile only by the empty line that goes out before the banner on screen.
std::string listShown(const std::vector<std::string>& entries) {
  std::string text = "\r\n" + banner + "\r\n" + title + "\r\n";
  for (const std::string& entry : entries) text += entry + "\r\n";
  return text;
}

class TopTenList : public GameTest {};

TEST_F(TopTenList, NoFileAtStartUpShowsTheDefaults) {
  ASSERT_EQ(run([] { showTopTenList(false); }), 0);
  EXPECT_TRUE(std::filesystem::exists("ZXQUANDR.TOP"));
  // The run creates the missing file but leaves it empty; the ten default lines exist only in
  // memory and on screen.
  EXPECT_EQ(readFile("ZXQUANDR.TOP"), "");
  EXPECT_EQ(output(), listShown(std::vector<std::string>(10, defaultLine)) + "\r\n" +
                          door_texts::tooFewAnswers + "\r\n" +
                          door_texts::tooFewAnswersEnd + "\r\n" + "\r\n" + colourQuestion +
                          "\r\n");
  // Nobody answered: the question waited its 45 seconds and a little more.
  EXPECT_GE(platform::test::nowMs(), 45000u);
  EXPECT_LE(platform::test::nowMs(), 47000u);
  EXPECT_FALSE(callerRecord.ansiColour);
  for (const TopTenEntry& entry : topTenList) EXPECT_EQ(entry.score, 0);
}

TEST_F(TopTenList, EntriesFromTheFileAndDefaultsAfterThem) {
  writeFile("ZXQUANDR.TOP", plainFile({" 85% ANN", "100% BOB", "  7% CY"}));
  ASSERT_EQ(run([] { showTopTenList(false); }), 0);
  std::vector<std::string> shown = {" 85% ANN", "100% BOB", "  7% CY"};
  // Pads the three entries to ten, since the list fills its free places with the default line.
  shown.resize(10, defaultLine);
  EXPECT_EQ(output().substr(0, listShown(shown).size()), listShown(shown));
  EXPECT_EQ(topTenList[0].score, 85);
  EXPECT_EQ(topTenList[1].score, 100);
  EXPECT_EQ(topTenList[2].score, 7);
  EXPECT_EQ(topTenList[3].line.view(), defaultLine);
}

TEST_F(TopTenList, LinesAfterTheTenthEntryAreIgnored) {
  std::vector<std::string> entries;
  for (int i = 0; i < 14; ++i) entries.push_back(" " + std::to_string(90 - i) + "% LINE " + std::to_string(i));
  writeFile("ZXQUANDR.TOP", plainFile(entries));
  ASSERT_EQ(run([] { showTopTenList(false); }), 0);
  const std::vector<std::string> firstTen(entries.begin(), entries.begin() + 10);
  // The two extra characters take in the line end after the list, so an eleventh entry printed
  // there would fail the comparison.
  EXPECT_EQ(output().substr(0, listShown(firstTen).size() + 2), listShown(firstTen) + "\r\n");
  EXPECT_EQ(countOf(output(), "% LINE 1"), 1u);  // LINE 10 to 13 are not shown
  // Scores count down from 90, so the tenth entry, at index 9, holds 90 - 9 = 81.
  EXPECT_EQ(topTenList[9].score, 81);
}

TEST_F(TopTenList, ALongLineIsCutTo255) {
  // 5 + 300 = 305 characters, 50 over the limit. The surplus must be dropped, not read as an entry
  // of its own, or NEXT would not be second.
  const std::string longEntry = " 50% " + std::string(300, 'L');
  writeFile("ZXQUANDR.TOP", plainFile({longEntry, " 40% NEXT"}));
  ASSERT_EQ(run([] { showTopTenList(false); }), 0);
  EXPECT_EQ(topTenList[0].line.view(), longEntry.substr(0, 255));
  EXPECT_EQ(topTenList[1].line.view(), " 40% NEXT");
}

TEST_F(TopTenList, NeitherOpenedNorCreatedShowsAndAsksNothing) {
  assignShared(topTenFile, CountedString("NOWHERE\\ZXQUANDR.TOP"));
  // This key would switch colour on if the question were asked, so the unchanged setting below
  // shows that it was not.
  platform::test::typeKeys("y");
  ASSERT_EQ(run([] { showTopTenList(false); }), 0);
  EXPECT_EQ(output(), "");
  EXPECT_FALSE(callerRecord.ansiColour);
}

struct ColourAnswerCase {
  const char* name;
  std::string keys;
  bool colourBefore;
  bool colourAfter;
};
class ColourQuestion : public GameTest, public testing::WithParamInterface<ColourAnswerCase> {};

TEST_P(ColourQuestion, OnlyYesSwitchesColourOn) {
  callerRecord.ansiColour = GetParam().colourBefore;
  if (!GetParam().keys.empty()) {
    const std::string keys = GetParam().keys;
    // The keys arrive one second into the run. The lambda holds its own copy because the local
    // string is gone by the time it is called.
    platform::test::at(1000, [keys] { platform::test::typeKeys(keys); });
  }
  ASSERT_EQ(run([] { showTopTenList(false); }), 0);
  EXPECT_EQ(callerRecord.ansiColour, GetParam().colourAfter);
  // The question itself is plain text, whatever the caller's colour setting.
  EXPECT_NE(output().find("\r\n" + colourQuestion), std::string::npos);
}

// Other keys are passed over until Y, N or Enter: x1y still switches colour on, while Enter ends
// the question before the y after it counts. A no leaves the setting as it was, so it does not
// switch colour off.
INSTANTIATE_TEST_SUITE_P(
    Answers, ColourQuestion,
    testing::Values(ColourAnswerCase{"LowerY", "y", false, true},
                    ColourAnswerCase{"UpperY", "Y", false, true},
                    ColourAnswerCase{"OtherKeysThenY", "x1y", false, true},
                    ColourAnswerCase{"No", "n", false, false},
                    ColourAnswerCase{"EnterThenY", "\ry", false, false},
                    ColourAnswerCase{"Silence", "", false, false},
                    ColourAnswerCase{"NoKeepsColourOn", "N", true, true}),
    test_support::caseName);

TEST_F(TopTenList, ColourQuestionEndsAfterFortyFiveSecondsAcrossMidnight) {
  // 45 seconds from 23:59:40 end at 00:00:25, so the wait must hold although the time of day drops
  // to zero on the way.
  platform::test::setTime({23, 59, 40, 0});
  ASSERT_EQ(run([] { showTopTenList(false); }), 0);
  EXPECT_GE(platform::test::nowMs(), 45000u);
  EXPECT_LE(platform::test::nowMs(), 47000u);
}

}  // namespace
