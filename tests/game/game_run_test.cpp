// Whole runs of the door that play the game from the title box to the exit code.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game_fixture.h"
#include "support/door_texts.h"
#include "support/scripted_line.h"
#include "platform/pc/machine.h"
#include "support/machine_setup.h"
#include "door_state/run_state.h"
#include "support/door_run.h"
#include "support/named_cases.h"

namespace {

using test_support::PrintTo;

using door_test::DoorRun;
using game_test::answers;
using game_test::Reply;
using game_test::replyInTurn;

const std::string colourQuestion = "[y/n] ";
using door_texts::enterPause;
using door_texts::congratulations;
const std::string title = "             - Top Ten Review -";

std::vector<door_test::Question> quizOf(int count) {
  std::vector<door_test::Question> questions;
  for (int n = 1; n <= count; ++n) questions.push_back(door_test::sampleQuestion(n, '1'));
  return questions;
}

// Right answers (key 1), wrong ones (key 2), then Q.
std::vector<Reply> game(int right, int wrong) {
  std::vector<Reply> replies = {{colourQuestion, "N"}};
  const std::string script = std::string(right, '1') + std::string(wrong, '2') + "Q";
  for (const Reply& reply : answers(script)) replies.push_back(reply);
  return replies;
}

void prepareLocalCaller(DoorRun& door, const std::string& minutes = "30") {
  door_test::DropFileCaller caller = door_test::localCaller();
  caller.minutes = minutes;
  door.writeDropFile(door_test::dropFileLines(caller));
  door.writeQuestionFile(quizOf(25));
}

// A remote caller on COM1 whose line stays up, with three questions; a paced line
// sends at the caller's bit rate, so the door waits for the transmitter.
std::shared_ptr<lines::ScriptedLine> remoteCaller(DoorRun& door, bool paced) {
  door.writeDropFile(door_test::dropFileLines(door_test::DropFileCaller{}));
  door.writeQuestionFile(quizOf(3));
  auto line = std::make_shared<lines::ScriptedLine>();
  line->setCarrier(true);
  line->setCts(true);
  line->setDsr(true);
  pc::setPortOptions(1, {.pace = paced});
  pc::attachLine(1, line);
  return line;
}

class RemoteGameRun : public testing::TestWithParam<bool> {};

// Rows 1-25 of the local screen as they stand once the n-th answer prompt is shown.
std::shared_ptr<std::vector<std::string>> rowsAtPrompt(std::size_t n) {
  auto rows = std::make_shared<std::vector<std::string>>();
  platform::test::everyIdle([rows, n] {
    if (door_test::countOf(platform::test::dosOutput(), game_test::answerPrompt) < n) return true;
    for (int row = 1; row <= 25; ++row) rows->push_back(platform::test::rowText(row));
    return false;
  });
  return rows;
}

TEST(GameRun, TwentyGoodAnswersPutThePlayerIntoTheTopTen) {
  DoorRun door;
  prepareLocalCaller(door);
  std::vector<Reply> replies = game(19, 1);
  replies.push_back({enterPause, "\r"});
  replyInTurn(replies);
  ASSERT_EQ(door.run(), 0);

  const std::string entry = " 95% JANE CALLER" + std::string(21, '.') + "03-07-94";
  std::string plain = game_test::banner + "\r\n" + title + "\r\n" + entry + "\r\n";
  for (int i = 0; i < 9; ++i) plain += std::string(defaultTopTenLine) + "\r\n";
  EXPECT_EQ(door.readFile("ZXQUANDR.TOP"), plain);
  const std::string colour = door.readFile("ZXQUANDR.CLR");
  EXPECT_EQ(door_test::countOf(colour, "\r\n"), 12u);
  EXPECT_TRUE(door_test::contains(colour, entry + "\x1b[0;40m\r\n"));

  const std::string shown = door.dosOutputWithoutAnsi();
  EXPECT_TRUE(door_test::contains(
      shown, door_texts::rightCount + "19" + std::string(27, ' ') + door_texts::wrongCount + "1\r\n"));
  EXPECT_TRUE(door_test::contains(shown, congratulations));
  // The list read back after the update, then the pause, then the closing.
  EXPECT_TRUE(door_test::contains(shown, entry + "\r\n"));
  EXPECT_LT(shown.find(congratulations), shown.find(door_texts::thanks));
}

TEST(GameRun, PathOptionNamesBothBulletinFiles) {
  DoorRun door;
  prepareLocalCaller(door);
  std::filesystem::create_directory(door.directory() / "bbs");
  std::vector<Reply> replies = game(15, 5);
  replies.push_back({enterPause, "\r"});
  replyInTurn(replies);
  ASSERT_EQ(door.run({"/P", "C:\\BBS\\BULL1"}), 0);
  const std::string plain = game_test::readFile((door.directory() / "bbs" / "BULL1.BBS").string());
  EXPECT_TRUE(door_test::contains(plain, " 75% JANE CALLER"));
  EXPECT_EQ(door_test::countOf(plain, "\r\n"), 12u);
  const std::string colour = game_test::readFile((door.directory() / "bbs" / "BULL1.CLR").string());
  EXPECT_EQ(door_test::countOf(colour, ";40;1m"), 12u);
  EXPECT_FALSE(door.fileExists("ZXQUANDR.TOP"));
}

struct AnswerCountCase {
  const char* name;
  int right;
  int wrong;
  bool checked;
};
class WinnerCheck : public testing::TestWithParam<AnswerCountCase> {};

TEST_P(WinnerCheck, NeedsTwentyAnswers) {
  DoorRun door;
  prepareLocalCaller(door);
  std::vector<Reply> replies = game(GetParam().right, GetParam().wrong);
  replies.push_back({enterPause, "\r"});
  replyInTurn(replies);
  ASSERT_EQ(door.run(), 0);
  const std::string shown = door.dosOutputWithoutAnsi();
  EXPECT_EQ(door_test::contains(shown, congratulations), GetParam().checked);
  // The start-up file stays empty unless the winner was put in.
  EXPECT_EQ(door.readFile("ZXQUANDR.TOP").empty(), !GetParam().checked);
  EXPECT_EQ(door.fileExists("ZXQUANDR.CLR"), GetParam().checked);
}

INSTANTIATE_TEST_SUITE_P(Answers, WinnerCheck,
                         testing::Values(AnswerCountCase{"TwelveAndEight", 12, 8, true},
                                         AnswerCountCase{"TwelveAndSeven", 12, 7, false}),
                         test_support::caseName);

TEST(GameRun, TwoMinutesLeftAskNoQuestion) {
  DoorRun door;
  prepareLocalCaller(door, "2");
  replyInTurn({{colourQuestion, "N"}});
  ASSERT_EQ(door.run(), 0);
  const std::string shown = door.dosOutputWithoutAnsi();
  EXPECT_FALSE(door_test::contains(shown, door_texts::question));
  EXPECT_TRUE(door_test::contains(shown, door_texts::outOfTime));
}

TEST(GameRun, ThirteenTimeOutsEndALocalGame) {
  DoorRun door;
  prepareLocalCaller(door);
  replyInTurn({{colourQuestion, "N"}});
  ASSERT_EQ(door.run(), 0);
  const std::string shown = door.dosOutputWithoutAnsi();
  EXPECT_EQ(door_test::countOf(shown, door_texts::timedOut), 13u);
  EXPECT_EQ(door_test::countOf(shown, game_test::answerPrompt), 13u);
  EXPECT_TRUE(door_test::contains(shown, door_texts::tryAgain));
  // 13 answers are too few for the top ten.
  EXPECT_FALSE(door_test::contains(shown, congratulations));
}

TEST_P(RemoteGameRun, ThirteenTimeOutsHangUpTheCaller) {
  DoorRun door;
  const auto line = remoteCaller(door, GetParam());
  replyInTurn({{colourQuestion, "N"}});
  ASSERT_EQ(door.run(), 0);
  const std::string sent = line->transmitted();
  EXPECT_EQ(door_test::countOf(sent, door_texts::timedOut), 13u);
  const std::size_t hangUp = sent.find("ATH");
  ASSERT_NE(hangUp, std::string::npos);
  EXPECT_GT(hangUp, sent.rfind(door_texts::timedOut));
}

TEST_P(RemoteGameRun, QuitWithQEndsWithoutHangUp) {
  DoorRun door;
  const auto line = remoteCaller(door, GetParam());
  std::vector<Reply> replies = {{colourQuestion, "N"}};
  for (const Reply& reply : answers(std::string(12, '\0') + "q")) replies.push_back(reply);
  replyInTurn(replies);
  ASSERT_EQ(door.run(), 0);
  const std::string sent = line->transmitted();
  EXPECT_EQ(door_test::countOf(sent, door_texts::timedOut), 12u);
  // q is echoed as Q; the streak ends with it, so no hang-up follows.
  EXPECT_TRUE(door_test::contains(sent, "? Q\r\n"));
  EXPECT_FALSE(door_test::contains(sent, "ATH"));
  EXPECT_TRUE(door_test::contains(sent, door_texts::standBy));
}

INSTANTIATE_TEST_SUITE_P(Lines, RemoteGameRun, testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Paced" : "Unpaced"); });

// A space typed with the last answer silences its echo; the winner check speaks
// again, on a line of its own, with the list before the pause.
TEST(GameRun, AnAbortKeyWithTheLastAnswerLeavesTheWinnerTheList) {
  DoorRun door;
  prepareLocalCaller(door);
  std::vector<Reply> replies = {{colourQuestion, "N"}};
  for (const Reply& reply : answers(std::string(20, '1'))) replies.push_back(reply);
  replies.push_back({game_test::answerPrompt, "q "});
  replies.push_back({enterPause, "\r"});
  replyInTurn(replies);
  ASSERT_EQ(door.run(), 0);
  const std::string shown = door.dosOutputWithoutAnsi();
  const std::size_t lastPrompt = shown.rfind(game_test::answerPrompt);
  ASSERT_NE(lastPrompt, std::string::npos);
  const std::string end = shown.substr(lastPrompt);
  EXPECT_TRUE(end.starts_with(game_test::answerPrompt + "\r\n" + congratulations + "\r\n")) << end;
  const std::size_t list = end.find("100% JANE CALLER");
  EXPECT_LT(end.find(title), list);
  EXPECT_LT(list, end.find(enterPause));
}

// A caller who streamed answers without end: both counters at their limit of 32767
// (set here at the first prompt) still make 20 answers or more, and the caller's
// 50 per cent enters the list.
TEST(GameRun, CountersAtTheirLimitStillReachTheWinnerCheck) {
  DoorRun door;
  prepareLocalCaller(door);
  platform::test::everyIdle([] {
    if (door_test::countOf(platform::test::dosOutput(), game_test::answerPrompt) == 0) return true;
    runState.rightCount = 32766;
    runState.wrongCount = 32767;
    return false;
  });
  std::vector<Reply> replies = game(1, 0);
  replies.push_back({enterPause, "\r"});
  replyInTurn(replies);
  ASSERT_EQ(door.run(), 0);
  EXPECT_TRUE(door_test::contains(door.dosOutputWithoutAnsi(), congratulations));
  EXPECT_TRUE(door_test::contains(door.readFile("ZXQUANDR.TOP"), "\r\n 50% JANE CALLER"));
}

// A space right after the answer silences the echo and the verdict with their line
// ends; whatever the next screen's first line then does on row 24, row 25 keeps the
// status line.
TEST(LocalScreen, TheStatusLineOutlastsAnAbortKey) {
  DoorRun door;
  prepareLocalCaller(door);
  replyInTurn({{colourQuestion, "N"}, {game_test::answerPrompt, "1 "}, {game_test::answerPrompt, "Q"}});
  const auto rows = rowsAtPrompt(2);
  ASSERT_EQ(door.run(), 0);
  ASSERT_EQ(rows->size(), 25u);
  EXPECT_TRUE(rows->at(24).starts_with("User: Jane Caller")) << rows->at(24);
  EXPECT_TRUE(rows->at(23).starts_with(game_test::answerPrompt)) << rows->at(23);
}

// Drop-file line 1 below 0: no status line, and the whole screen scrolls.
TEST(LocalScreen, WithoutAStatusLineTheWholeScreenScrolls) {
  DoorRun door;
  door_test::DropFileCaller caller = door_test::localCaller();
  caller.line1 = "-1";
  door.writeDropFile(door_test::dropFileLines(caller));
  door.writeQuestionFile(quizOf(3));
  replyInTurn({{colourQuestion, "N"}, {game_test::answerPrompt, "Q"}});
  const auto rows = rowsAtPrompt(1);
  ASSERT_EQ(door.run(), 0);
  ASSERT_EQ(rows->size(), 25u);
  EXPECT_TRUE(rows->at(17).starts_with(door_texts::question)) << rows->at(17);
  EXPECT_TRUE(rows->at(21).starts_with("<1> Answer ")) << rows->at(21);
  EXPECT_TRUE(rows->at(22).starts_with("<3> Answer ")) << rows->at(22);
  EXPECT_EQ(rows->at(23), std::string(80, ' '));
  EXPECT_TRUE(rows->at(24).starts_with(game_test::answerPrompt)) << rows->at(24);
}

}  // namespace
