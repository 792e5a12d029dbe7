#include "game/quiz_loop.h"

#include <gtest/gtest.h>

#include <string>

#include "game_fixture.h"
#include "support/door_texts.h"
#include "support/named_cases.h"

namespace {

using test_support::PrintTo;

using namespace game_test;
using door_texts::rightCount;
using door_texts::wrongCount;

TEST(PadToAnswerColumn, ShortTextsReachColumn37) {
  EXPECT_EQ(padToAnswerColumn(rightCount + "0").view(), rightCount + "0" + std::string(28, ' '));
  EXPECT_EQ(padToAnswerColumn("").length, 36);
  const std::string exact(36, 'x');
  EXPECT_EQ(padToAnswerColumn(exact).view(), exact);
  const std::string longer = "<1> " + std::string(40, 'y');
  EXPECT_EQ(padToAnswerColumn(longer).view(), longer);
}

class QuizLoop : public GameTest {};

// The screen of one question as a local caller without colour sees it.
std::string questionScreen(int right, int wrong, const std::string& questionLines,
                           int minutesUsed = 0, int minutesLeftNow = 10) {
  auto padded = [](std::string text) {
    text.resize(std::max<std::size_t>(text.size(), 36), ' ');
    return text;
  };
  return banner + "\r\n" + "You have been playing " + std::to_string(minutesUsed) +
         (minutesUsed == 1 ? " minute with " : " minutes with ") + std::to_string(minutesLeftNow) +
         " remaining.\r\n" + dashes + "\r\n" + padded(rightCount + std::to_string(right)) +
         wrongCount + std::to_string(wrong) + "\r\n" + dashes + "\r\n" + "\r\n" + door_texts::question +
         "\r\n" + questionLines + "\r\n" + padded("<1> One") + "<2> Two\r\n" + padded("<3> Three") +
         "<4> Four\r\n" + "\r\n" + answerPrompt;
}

TEST_F(QuizLoop, RightWrongTimedOutAndQuit) {
  writeQuestions({numberedQuestion(0, '2')});
  answerPrompts(std::string("21\0q", 4));
  ASSERT_EQ(runWithQuestions(runQuizLoop), 0);

  const std::string firstLines = "Question number 0\r\n";
  const std::string expected =
      questionScreen(0, 0, firstLines) + "2\r\n\r\n" + door_texts::right + "\r\n\r\n" +
      questionScreen(1, 0, firstLines) + "1\r\n\r\n" + door_texts::wrong + "\r\n\r\n" +
      questionScreen(1, 1, firstLines) + std::string("\0\r\n\r\n", 5) + door_texts::timedOut + "\r\n\r\n" +
      questionScreen(1, 2, firstLines) + "Q\r\n\r\n";
  EXPECT_EQ(output(), expected);
  EXPECT_EQ(runState.rightCount, 1);
  EXPECT_EQ(runState.wrongCount, 2);
  EXPECT_EQ(runState.timeoutStreak, 0);  // the quit key ended the streak
  EXPECT_TRUE(runState.quitRequested);
  EXPECT_EQ(lastKey, 'Q');
}

TEST_F(QuizLoop, ColoursOfTheScreen) {
  callerRecord.ansiColour = true;
  writeQuestions({numberedQuestion(0, '2')});
  answerPrompts("Q");
  ASSERT_EQ(runWithQuestions(runQuizLoop), 0);
  const std::string reset = "\x1b[00;40m";
  const std::string& out = output();
  EXPECT_EQ(out.find("\x1b[37;40;1m" + banner + "\r\n" + reset), 0u);
  // The dashes are plain: fifty single writes without any colour sequence.
  EXPECT_NE(out.find(reset + dashes + "\r\n\x1b[37;40;1m" + rightCount + "0" + std::string(28, ' ') + reset +
                     "\x1b[31;40;1m" + wrongCount + "0\r\n" + reset + dashes),
            std::string::npos);
  EXPECT_NE(out.find("\x1b[36;40;1m" + door_texts::question + "\r\n" + reset +
                     "\x1b[35;40;1mQuestion number 0\r\n"),
            std::string::npos);
  EXPECT_NE(out.find("\x1b[33;40;1m" + answerPrompt + reset + "\x1b[34;40;1mQ\r\n" + reset),
            std::string::npos);
}

struct QuestionLinesCase {
  const char* name;
  std::string line1;
  std::string line2;
  std::string shown;
};
class QuestionLines : public GameTest, public testing::WithParamInterface<QuestionLinesCase> {};

TEST_P(QuestionLines, FirstCharacterRule) {
  Question question{GetParam().line1, GetParam().line2, {"One", "Two", "Three", "Four"}, '1'};
  writeQuestions({question});
  answerPrompts("Q");
  ASSERT_EQ(runWithQuestions(runQuizLoop), 0);
  EXPECT_EQ(output(), questionScreen(0, 0, GetParam().shown) + "Q\r\n\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Forms, QuestionLines,
    testing::Values(
        QuestionLinesCase{"TwoLines", "First half", "second half", "First half\r\nsecond half\r\n"},
        QuestionLinesCase{"SecondHidden", "Only line", "\\", "Only line\r\n"},
        QuestionLinesCase{"SecondBlank", "Then a gap", ";", "Then a gap\r\n\r\n"},
        QuestionLinesCase{"FirstHidden", "\\ignored text", "Second", "Second\r\n"},
        QuestionLinesCase{"BothHidden", "\\", "\\", ""},
        // An empty line whose first stored byte is not special is an empty text line.
        QuestionLinesCase{"EmptyText", "", "Second", "\r\nSecond\r\n"}),
    test_support::caseName);

TEST_F(QuizLoop, IgnoredKeysKeepTheTimeOutRunning) {
  writeQuestions({numberedQuestion(0, '1')});
  // 5, X and Enter are not answers; the wait times out from its own start.
  answerPrompts(std::string("\0Q", 2));
  platform::test::at(2000, [] { platform::test::typeKeys("5X\r"); });
  ASSERT_EQ(runWithQuestions(runQuizLoop), 0);
  // Timed out 11 s after the first prompt (not 11 s after the ignored keys), and
  // the Q came at once at the second prompt.
  EXPECT_LT(platform::test::nowMs(), 12000u);
  EXPECT_EQ(runState.wrongCount, 1);
  EXPECT_EQ(countOf(output(), door_texts::timedOut), 1u);
  EXPECT_EQ(countOf(output(), door_texts::wrong), 0u);
}

struct AnswerWaitCase {
  const char* name;
  platform::TimeOfDay start;
  int16_t timeoutSeconds;
  uint64_t earliestMs;  // the wait may end at or after this virtual time
  uint64_t latestMs;    // and before this one
};
class AnswerWait : public GameTest, public testing::WithParamInterface<AnswerWaitCase> {};

// The clock counts whole seconds: the wait ends at the first poll at which more than
// the time-out's seconds have passed on the clock since its start.
TEST_P(AnswerWait, EndsOnceMoreClockSecondsThanTheTimeOutHavePassed) {
  platform::test::setTime(GetParam().start);
  runState.answerTimeoutSeconds = GetParam().timeoutSeconds;
  uint8_t key = 0xFF;
  uint64_t endedAt = 0;
  ASSERT_EQ(run([&key, &endedAt] {
              key = waitForAnswerKey("1234Q");
              endedAt = platform::test::nowMs();
            }),
            0);
  EXPECT_EQ(key, 0);
  EXPECT_EQ(lastKey, 0);
  EXPECT_GE(endedAt, GetParam().earliestMs);
  EXPECT_LT(endedAt, GetParam().latestMs);
}

INSTANTIATE_TEST_SUITE_P(
    TimeOuts, AnswerWait,
    testing::Values(
        // Eleven clock seconds after a start on a whole second.
        AnswerWaitCase{"TenSeconds", {10, 0, 0, 0}, 10, 11000, 11500},
        // Half a second into a clock second: the eleventh tick comes 10.5 s later.
        AnswerWaitCase{"StartMidSecond", {10, 0, 0, 50}, 10, 10500, 11000},
        AnswerWaitCase{"AcrossMidnight", {23, 59, 55, 0}, 10, 11000, 11500},
        // Zero seconds: as soon as the clock has moved on by one second.
        AnswerWaitCase{"ZeroSeconds", {10, 0, 0, 0}, 0, 1000, 1500},
        // A negative time-out from /D-5 has passed at the first poll.
        AnswerWaitCase{"Negative", {10, 0, 0, 0}, -5, 0, 500}),
    test_support::caseName);

TEST_F(QuizLoop, ThirteenTimeOutsInARowEndTheLoop) {
  writeQuestions({numberedQuestion(0), numberedQuestion(1)});
  answerPrompts(std::string(14, '\0'));
  ASSERT_EQ(runWithQuestions(runQuizLoop), 0);
  EXPECT_EQ(countOf(output(), answerPrompt), 13u);
  EXPECT_EQ(runState.timeoutStreak, 13);
  EXPECT_EQ(runState.wrongCount, 13);
  EXPECT_FALSE(runState.quitRequested);
}

TEST_F(QuizLoop, AnAnswerAfterTwelveTimeOutsKeepsTheGameGoing) {
  writeQuestions({numberedQuestion(0, '3')});
  answerPrompts(std::string(12, '\0') + "3" + std::string(1, '\0') + "Q");
  ASSERT_EQ(runWithQuestions(runQuizLoop), 0);
  EXPECT_EQ(countOf(output(), answerPrompt), 15u);
  EXPECT_EQ(runState.rightCount, 1);
  EXPECT_EQ(runState.wrongCount, 13);
  EXPECT_EQ(runState.timeoutStreak, 0);
}

// A caller who streams answers without end: the counters stop at 32767 instead of
// wrapping to negative numbers.
TEST_F(QuizLoop, CountersStopAt32767) {
  writeQuestions({numberedQuestion(0, '1')});
  runState.rightCount = 32766;
  runState.wrongCount = 32766;
  answerPrompts(std::string("112\0Q", 5));
  ASSERT_EQ(runWithQuestions(runQuizLoop), 0);
  EXPECT_EQ(runState.rightCount, 32767);
  EXPECT_EQ(runState.wrongCount, 32767);
  EXPECT_EQ(countOf(output(), door_texts::right), 2u);
  EXPECT_EQ(countOf(output(), door_texts::timedOut), 1u);
  // The screens after the wrong answer and after the time-out.
  EXPECT_EQ(countOf(output(), rightCount + "32767" + std::string(24, ' ') + wrongCount + "32767\r\n"), 2u);
  EXPECT_EQ(countOf(output(), "-32768"), 0u);
}

struct MinutesCase {
  const char* name;
  int16_t limit;
  std::size_t questions;
};
class MinutesLeftAtStart : public GameTest, public testing::WithParamInterface<MinutesCase> {};

TEST_P(MinutesLeftAtStart, MoreThanTwoMinutesNeeded) {
  callerRecord.timeLimitMinutes = GetParam().limit;
  writeQuestions({numberedQuestion(0)});
  answerPrompts("Q");
  ASSERT_EQ(runWithQuestions(runQuizLoop), 0);
  EXPECT_EQ(countOf(output(), answerPrompt), GetParam().questions);
  EXPECT_EQ(runState.rightCount + runState.wrongCount, 0);
}

INSTANTIATE_TEST_SUITE_P(Limits, MinutesLeftAtStart,
                         testing::Values(MinutesCase{"Two", 2, 0}, MinutesCase{"Negative", -1, 0},
                                         MinutesCase{"Three", 3, 1}),
                         test_support::caseName);

TEST_F(QuizLoop, TheTimeLimitEndsTheGame) {
  callerRecord.timeLimitMinutes = 3;
  writeQuestions({numberedQuestion(0)});
  platform::test::at(30000, [] { platform::test::advanceMs(40000); });
  answerPrompts(std::string("4\0\0\0\0\0\0\0", 8));
  ASSERT_EQ(runWithQuestions(runQuizLoop), 0);
  // Prompts at 0, 0, 11 and 22 seconds; the fourth wait ends after the clock jumped
  // to 70 seconds, and with 2 minutes left no fifth question comes.
  EXPECT_FALSE(runState.quitRequested);
  EXPECT_EQ(minutesLeft(), 2);
  EXPECT_EQ(countOf(output(), answerPrompt), 4u);
  EXPECT_EQ(runState.wrongCount, 4);
}

// A record whose key byte is not 1 to 4 has no right answer. Only a key the caller
// pressed can match: a time-out is not right on a key byte of 0, and a quit is not
// right on a key byte of "Q".
struct KeyByteCase {
  const char* name;
  char keyByte;
  std::string script;
  int16_t wrong;
  std::size_t timedOut;
  std::size_t sorry;
};
class BadKeyByte : public GameTest, public testing::WithParamInterface<KeyByteCase> {};

TEST_P(BadKeyByte, NothingCountsAsRight) {
  writeQuestions({numberedQuestion(0, GetParam().keyByte)});
  answerPrompts(GetParam().script);
  ASSERT_EQ(runWithQuestions(runQuizLoop), 0);
  EXPECT_EQ(runState.rightCount, 0);
  EXPECT_EQ(countOf(output(), door_texts::right), 0u);
  EXPECT_EQ(runState.wrongCount, GetParam().wrong);
  EXPECT_EQ(countOf(output(), door_texts::timedOut), GetParam().timedOut);
  EXPECT_EQ(countOf(output(), door_texts::wrong), GetParam().sorry);
  EXPECT_TRUE(runState.quitRequested);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, BadKeyByte,
    testing::Values(KeyByteCase{"ZeroByteTimeOut", '\0', std::string("\0" "1Q", 3), 2, 1, 1},
                    KeyByteCase{"SpaceEveryKey", ' ', "1234Q", 4, 0, 4},
                    KeyByteCase{"QuitOnQ", 'Q', "Q", 0, 0, 0}),
    test_support::caseName);

// Types `keys` right after `text` has been written locally, in the middle of output.
void typeAfterText(const std::string& text, const std::string& keys) {
  platform::test::afterOutputChars(1, [text, keys] {
    if (platform::test::dosOutput().ends_with(text))
      platform::test::typeKeys(keys);
    else
      typeAfterText(text, keys);
  });
}

// A space in the middle of the first screen silences the rest of it, but its prompt
// speaks again, on a line of its own: the caller sees where to answer, and the
// answer counts.
TEST_F(QuizLoop, AbortKeySkipsTheRestOfAScreenButNotItsPrompt) {
  writeQuestions({numberedQuestion(0, '1'), numberedQuestion(1, '1')});
  answerPrompts("1Q");
  typeAfterText(rightCount + "0", " ");
  ASSERT_EQ(runWithQuestions(runQuizLoop), 0);
  const std::string right = rightCount + "0" + std::string(28, ' ');
  EXPECT_EQ(output().find(right + "\r\n" + answerPrompt + "1\r\n\r\n" + door_texts::right),
            output().find(right))
      << output();
  EXPECT_EQ(countOf(output(), door_texts::question), 1u);
  EXPECT_EQ(countOf(output(), answerPrompt), 2u);
  EXPECT_EQ(countOf(output(), door_texts::timedOut), 0u);
  EXPECT_EQ(runState.rightCount, 1);
  EXPECT_EQ(runState.wrongCount, 0);
}

// A space typed with the answer silences the echo and the verdict with their line
// ends; the next screen starts on a line of its own, not after the prompt.
TEST_F(QuizLoop, AfterAnAbortKeyTheNextScreenStartsOnANewLine) {
  writeQuestions({numberedQuestion(0, '1')});
  replyInTurn({{answerPrompt, "1 "}, {answerPrompt, "1"}, {answerPrompt, "Q"}});
  ASSERT_EQ(runWithQuestions(runQuizLoop), 0);
  EXPECT_EQ(countOf(output(), door_texts::right), 1u);
  EXPECT_NE(output().find(answerPrompt + "\r\n" + banner + "\r\n"), std::string::npos) << output();
  EXPECT_EQ(runState.rightCount, 2);
}

}  // namespace
