// The top-ten list as the caller sees it, read from the plain file, and its questions.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "game/top_ten.h"
#include "game_fixture.h"
#include "support/door_texts.h"
#include "support/named_cases.h"

namespace {

using test_support::PrintTo;

using namespace game_test;

const std::string title = "             - Top Ten Review -";
const std::string colourQuestion = door_texts::promptIndent + door_texts::colourQuestion;
const std::string defaultLine = defaultTopTenLine;

std::string plainFile(const std::vector<std::string>& entries) {
  std::string text = banner + "\r\n" + title + "\r\n";
  for (const std::string& entry : entries) text += entry + "\r\n";
  return text;
}

std::string listShown(const std::vector<std::string>& entries) {
  std::string text = "\r\n" + banner + "\r\n" + title + "\r\n";
  for (const std::string& entry : entries) text += entry + "\r\n";
  return text;
}

class TopTenList : public GameTest {};

TEST_F(TopTenList, NoFileAtStartUpShowsTheDefaults) {
  ASSERT_EQ(run([] { showTopTenList(false); }), 0);
  EXPECT_TRUE(std::filesystem::exists("ZXQUANDR.TOP"));
  EXPECT_EQ(readFile("ZXQUANDR.TOP"), "");
  EXPECT_EQ(output(), listShown(std::vector<std::string>(10, defaultLine)) + "\r\n" +
                          door_texts::tooFewAnswers + "\r\n" +
                          door_texts::tooFewAnswersEnd + "\r\n" + "\r\n" + colourQuestion +
                          "\r\n");
  // Nobody answered: the question waited until the clock had passed its 45 seconds,
  // from 10:00:00.00 to 10:00:46.00.
  EXPECT_EQ(platform::test::nowMs(), 46000u);
  EXPECT_FALSE(callerRecord.ansiColour);
  for (const TopTenEntry& entry : topTenList) EXPECT_EQ(entry.score, 0);
}

TEST_F(TopTenList, EntriesFromTheFileAndDefaultsAfterThem) {
  writeFile("ZXQUANDR.TOP", plainFile({" 85% ANN", "100% BOB", "  7% CY"}));
  ASSERT_EQ(run([] { showTopTenList(false); }), 0);
  std::vector<std::string> shown = {" 85% ANN", "100% BOB", "  7% CY"};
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
  EXPECT_EQ(output().substr(0, listShown(firstTen).size() + 2), listShown(firstTen) + "\r\n");
  EXPECT_EQ(countOf(output(), "% LINE 1"), 1u);  // LINE 10 to 13 are not shown
  EXPECT_EQ(topTenList[9].score, 81);
}

TEST_F(TopTenList, ALongLineIsCutTo255) {
  const std::string longEntry = " 50% " + std::string(300, 'L');
  writeFile("ZXQUANDR.TOP", plainFile({longEntry, " 40% NEXT"}));
  ASSERT_EQ(run([] { showTopTenList(false); }), 0);
  EXPECT_EQ(topTenList[0].line.view(), longEntry.substr(0, 255));
  EXPECT_EQ(topTenList[1].line.view(), " 40% NEXT");
}

TEST_F(TopTenList, NeitherOpenedNorCreatedShowsAndAsksNothing) {
  assignShared(topTenFile, CountedString("NOWHERE\\ZXQUANDR.TOP"));
  platform::test::typeKeys("y");
  ASSERT_EQ(run([] { showTopTenList(false); }), 0);
  EXPECT_EQ(output(), "");
  EXPECT_FALSE(callerRecord.ansiColour);
}

// A program (not a door) reads the list holding a whole-file read lock, as lockf-style
// readers do: the door's open meets a sharing violation for as long as it is held.
class ForeignReadLock {
 public:
  explicit ForeignReadLock(const char* path) : fd_(open(path, O_RDONLY | O_CLOEXEC)) {
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    held_ = fd_ != -1 && fcntl(fd_, F_OFD_SETLK, &lock) == 0;
  }
  ~ForeignReadLock() { release(); }
  bool held() const { return held_; }
  void release() {
    if (fd_ != -1) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
  bool held_ = false;
};

struct BusyListCase {
  const char* name;
  uint64_t heldMs;  // how long the reader holds the list; 0: for good
};
class BusyList : public GameTest, public testing::WithParamInterface<BusyListCase> {};

// A list another program holds is waited for, never made anew (which would empty it):
// held for a few seconds it is shown once it is free; held past the bound it is left
// alone and not shown, and no colour question is asked.
TEST_P(BusyList, IsWaitedForAndNeverEmptied) {
  const std::string list = plainFile({" 85% ANN", " 70% BOB"});
  writeFile("ZXQUANDR.TOP", list);
  ForeignReadLock reader("ZXQUANDR.TOP");
  ASSERT_TRUE(reader.held());
  const uint64_t heldMs = GetParam().heldMs;
  if (heldMs != 0) platform::test::at(heldMs, [&reader] { reader.release(); });
  ASSERT_EQ(run([] { showTopTenList(false); }), 0);
  EXPECT_EQ(readFile("ZXQUANDR.TOP"), list);
  if (heldMs != 0) {
    EXPECT_NE(output().find(" 85% ANN\r\n 70% BOB\r\n"), std::string::npos) << output();
    EXPECT_NE(output().find(colourQuestion), std::string::npos);
  } else {
    EXPECT_EQ(output(), "");
    EXPECT_GE(platform::test::nowMs(), 10000u);
  }
}

INSTANTIATE_TEST_SUITE_P(Holds, BusyList,
                         testing::Values(BusyListCase{"ForThreeSeconds", 3000}, BusyListCase{"ForGood", 0}),
                         test_support::caseName);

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
    platform::test::at(1000, [keys] { platform::test::typeKeys(keys); });
  }
  ASSERT_EQ(run([] { showTopTenList(false); }), 0);
  EXPECT_EQ(callerRecord.ansiColour, GetParam().colourAfter);
  // The question itself is plain text, whatever the caller's colour setting.
  EXPECT_NE(output().find("\r\n" + colourQuestion), std::string::npos);
}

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
  platform::test::setTime({23, 59, 40, 50});
  ASSERT_EQ(run([] { showTopTenList(false); }), 0);
  EXPECT_EQ(platform::test::nowMs(), 45500u) << "at 00:00:26.00, the 46th clock second";
}

}  // namespace
