/*
 * Checks the scoring, line building and ranking of the top-ten list by direct calls, without
 * running a game. An entry line carries its percentage in its first three columns and the score is
 * read back from there, so the line builder and the score reader must agree on them. The ranking
 * tests share the global `topTenList`; each one resets or fills it before using it, so their order
 * does not matter. Ranking goes by the stored score, and an older entry stays above a new one with
 * the same score.
 */
#include "game/top_ten.h"

#include <gtest/gtest.h>

#include <string>

#include "game/bulletins.h"
#include "game/top_ten_winner.h"
#include "support/named_cases.h"

namespace {

using test_support::PrintTo;

// The expected score is a byte, which is why a number above 255 in a line comes back reduced.
struct ScoreCase {
  const char* name;
  const char* line;
  uint8_t score;
};
class ScoreFromLine : public testing::TestWithParam<ScoreCase> {};

TEST_P(ScoreFromLine, FirstThreeCharacters) {
  EXPECT_EQ(scoreFromLine(CountedString(GetParam().line)), GetParam().score);
}

// Leading spaces are accepted, but a percent sign or a space after the digit within the first
// three characters makes the score 0. "999" gives 999 - 3 * 256 = 231.
INSTANTIATE_TEST_SUITE_P(
    Lines, ScoreFromLine,
    testing::Values(ScoreCase{"SpaceAnd85", " 85% JOHN", 85}, ScoreCase{"Hundred", "100% X", 100},
                    ScoreCase{"Letters", "abc", 0}, ScoreCase{"LowEightBits", "999", 231},
                    ScoreCase{"SingleDigit", "7", 7}, ScoreCase{"TwoSpacesAnd5", "  5% A", 5},
                    ScoreCase{"PercentInside", " 5%", 0}, ScoreCase{"TrailingSpace", "5  ", 0},
                    ScoreCase{"Empty", "", 0},
                    ScoreCase{"DefaultLine", defaultTopTenLine, 0}),
    test_support::caseName);

struct EntryCase {
  const char* name;
  int16_t percentage;
  std::string callerName;
  std::string line;
};
class BuildEntryLine : public testing::TestWithParam<EntryCase> {};

// The 45 columns are three for the number, two for "% ", 32 for the name with its dots and eight
// for the date.
TEST_P(BuildEntryLine, FortyFiveColumns) {
  const CountedString line =
      buildEntryLine(GetParam().percentage, CountedString(GetParam().callerName), "03-07-94");
  EXPECT_EQ(line.view(), GetParam().line);
  EXPECT_EQ(line.length, 45);
}

// A name is cut to 25 characters, so at least seven dots stand before the date. Control
// characters, 0x7F among them, become dots, while 0x81 stays as it is and only the letters around
// it turn into capitals.
INSTANTIATE_TEST_SUITE_P(
    Callers, BuildEntryLine,
    testing::Values(
        EntryCase{"JohnSmith", 85, "John Smith",
                  " 85% JOHN SMITH" + std::string(22, '.') + "03-07-94"},
        EntryCase{"FivePercent", 5, "ann", "  5% ANN" + std::string(29, '.') + "03-07-94"},
        EntryCase{"Hundred", 100, "Zoe", "100% ZOE" + std::string(29, '.') + "03-07-94"},
        EntryCase{"FortyCharacterName", 50, std::string(40, 'b'),
                  " 50% " + std::string(25, 'B') + std::string(7, '.') + "03-07-94"},
        EntryCase{"EmptyName", 60, "", " 60% " + std::string(32, '.') + "03-07-94"},
        EntryCase{"ControlCharacters", 70, std::string("a\rb\x1b" "c\x7f\x01", 7),
                  " 70% A.B.C.." + std::string(25, '.') + "03-07-94"},
        EntryCase{"PcTextKept", 40, "J\x81rgen", " 40% J\x81RGEN" + std::string(26, '.') + "03-07-94"}),
    test_support::caseName);

struct PercentageCase {
  const char* name;
  int16_t right;
  int16_t wrong;
  int16_t percentage;
};
class PercentageRight : public testing::TestWithParam<PercentageCase> {};

TEST_P(PercentageRight, RemainderDroppedAndHeldTo0To100) {
  EXPECT_EQ(percentageRight(GetParam().right, GetParam().wrong), GetParam().percentage);
}

// 20 right of 30 is 66.67 and gives 66. With 16693 and -14388 the total is 2305 and the quotient
// 724, held to 100; with -20 and 40 it is -100, held to 0.
INSTANTIATE_TEST_SUITE_P(
    Scores, PercentageRight,
    testing::Values(PercentageCase{"NineteenOfTwenty", 19, 1, 95},
                    PercentageCase{"OneOfTwenty", 1, 19, 5},
                    PercentageCase{"TwelveOfTwenty", 12, 8, 60},
                    PercentageCase{"TwoOfThree", 20, 10, 66},
                    PercentageCase{"AllRight", 25, 0, 100},
                    // 100 * 400 does not fit in 16 bits; the count is made in 32.
                    PercentageCase{"ManyAnswers", 400, 100, 80},
                    PercentageCase{"AlmostAllOfMany", 32000, 700, 97},
                    PercentageCase{"BothAtTheirLimit", 32767, 32767, 50},
                    PercentageCase{"AllRightAtTheLimit", 32767, 0, 100},
                    // Counts no game can reach any more (they stop at 32767) still
                    // give a percentage a list entry can hold.
                    PercentageCase{"WrappedWrongCountHeldTo100", 16693, -14388, 100},
                    PercentageCase{"NegativeRightCountHeldTo0", -20, 40, 0}),
    test_support::caseName);

// Takes at most ten scores; places without one keep what the reset gave them. The names count from
// 1, so index 0 holds "entry 1" and a test can follow an entry after a sort. The texts contain no
// percentage, so only the stored score can decide the order.
void setScores(std::initializer_list<uint8_t> scores) {
  resetTopTenList();
  std::size_t i = 0;
  for (uint8_t score : scores) {
    topTenList[i].score = score;
    topTenList[i].line = CountedString("entry " + std::to_string(i + 1));
    ++i;
  }
}

// A tie with the lowest score is not enough, so a list full of 100s lets nobody in. After a reset
// the lowest score is 0 and a score of 1 qualifies.
TEST(QualifiesForTopTen, OnlyAboveTheLowestScore) {
  setScores({90, 80, 80, 70, 60, 50, 40, 30, 20, 10});
  EXPECT_FALSE(qualifiesForTopTen(10));
  EXPECT_TRUE(qualifiesForTopTen(11));
  EXPECT_FALSE(qualifiesForTopTen(0));
  setScores({100, 100, 100, 100, 100, 100, 100, 100, 100, 100});
  EXPECT_FALSE(qualifiesForTopTen(100));
  resetTopTenList();
  EXPECT_TRUE(qualifiesForTopTen(1));
  EXPECT_FALSE(qualifiesForTopTen(0));
}

// "new" climbs from the last place past the six zeros and stops below the two older 80s. The zeros
// each move down one place and keep their order, as a stable sort leaves them.
TEST(SortTopTenList, NewEqualScoreStaysBelowTheOlderOnes) {
  setScores({90, 80, 80, 0, 0, 0, 0, 0, 0, 80});
  topTenList[9].line = "new";
  sortTopTenList();
  EXPECT_EQ(topTenList[0].line.view(), "entry 1");
  EXPECT_EQ(topTenList[1].line.view(), "entry 2");
  EXPECT_EQ(topTenList[2].line.view(), "entry 3");
  EXPECT_EQ(topTenList[3].line.view(), "new");
  for (std::size_t i = 4; i < 10; ++i) EXPECT_EQ(topTenList[i].line.view(), "entry " + std::to_string(i));
}

// The nine zeros are all equal, so they must come out in their old order, one place lower.
TEST(SortTopTenList, NewEntryAboveTenDefaults) {
  resetTopTenList();
  for (std::size_t i = 0; i < 9; ++i) topTenList[i].line = CountedString("default " + std::to_string(i));
  topTenList[9] = {CountedString("new"), 5};
  sortTopTenList();
  EXPECT_EQ(topTenList[0].line.view(), "new");
  for (std::size_t i = 1; i < 10; ++i) EXPECT_EQ(topTenList[i].line.view(), "default " + std::to_string(i - 1));
}

// The 5 of "entry 4" gives way to the winner, and the sort then brings the 95 to the top.
// Replacing position 10 without looking for the lowest score would lose the 95 and keep the 5.
TEST(PutInTopTen, ReplacesTheLowestEntryOfAnUnsortedList) {
  // A hand-edited file: the lowest score stands in position 4, a high one in 10.
  setScores({90, 80, 70, 5, 60, 50, 40, 30, 20, 95});
  EXPECT_TRUE(putInTopTen({CountedString("winner"), 55}));
  const std::string expected[] = {"entry 10", "entry 1", "entry 2", "entry 3", "entry 5",
                                  "winner",   "entry 6", "entry 7", "entry 8", "entry 9"};
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(topTenList[i].line.view(), expected[i]) << i;
  EXPECT_EQ(topTenList[5].score, 55);
}

// Two entries share the lowest score of 10. The refused winner must not appear anywhere in the
// list.
TEST(PutInTopTen, EqualToTheLowestIsNotPutIn) {
  setScores({90, 80, 70, 60, 50, 40, 30, 20, 10, 10});
  EXPECT_FALSE(putInTopTen({CountedString("winner"), 10}));
  for (const TopTenEntry& entry : topTenList) EXPECT_NE(entry.line.view(), "winner");
}

}  // namespace
