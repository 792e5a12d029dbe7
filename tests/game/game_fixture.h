// A local caller at the game, in a temporary directory, with the game's functions
// run as a whole program on the test platform.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "door_io/key_input.h"
#include "game/question_file.h"
#include "game/quiz_loop.h"
#include "game/top_ten.h"
#include "support/door_texts.h"
#include "support/test_platform.h"
#include "door_state/call_clock.h"
#include "door_state/caller_record.h"
#include "run/program.h"
#include "door_state/run_state.h"
#include "share_file/shared_text_file.h"
#include "support/temp_dir.h"

namespace game_test {

using door_texts::answerPrompt;
using door_texts::banner;
inline const std::string dashes(50, '-');

struct Question {
  std::string line1;
  std::string line2;
  std::array<std::string, 4> answers;
  char key = '1';
};

// One record as the question file stores it; unused field bytes hold `filler`.
inline std::string storedQuestion(const Question& question, char filler = '~') {
  std::string record(questionRecordSize, filler);
  auto put = [&record](std::size_t offset, const std::string& text) {
    record[offset] = static_cast<char>(text.size());
    record.replace(offset + 1, text.size(), text);
  };
  put(0, question.line1);
  put(61, question.line2);
  for (std::size_t i = 0; i < 4; ++i) put(122 + 31 * i, question.answers[i]);
  record[246] = question.key;
  return record;
}

// Question number n: its first line names it, answer `key` is right.
inline Question numberedQuestion(int n, char key = '1') {
  return {"Question number " + std::to_string(n), "\\", {"One", "Two", "Three", "Four"}, key};
}

inline void writeFile(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}

inline std::string readFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeQuestions(const std::vector<Question>& questions) {
  std::string bytes;
  for (const Question& question : questions) bytes += storedQuestion(question);
  writeFile("ZXQUANDR.DAT", bytes);
}

inline std::size_t countOf(const std::string& text, const std::string& piece) {
  std::size_t count = 0;
  for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

// One reply of a scripted caller: once `prompt` shows in the output (after the
// previous reply's prompt), the keys are typed; no keys let that prompt time out.
struct Reply {
  std::string prompt;
  std::string keys;
};

// Replies to the prompts in turn, as a caller at the keyboard would: each key is
// typed only once its prompt's wait has begun, so the wait's purge does not eat it.
inline void replyInTurn(std::vector<Reply> replies) {
  struct Progress {
    std::vector<Reply> replies;
    std::size_t next = 0;
    std::size_t searchFrom = 0;
  };
  auto progress = std::make_shared<Progress>(Progress{std::move(replies)});
  platform::test::everyIdle([progress]() {
    if (progress->next >= progress->replies.size()) return false;
    const Reply& reply = progress->replies[progress->next];
    const auto at = platform::test::dosOutput().find(reply.prompt, progress->searchFrom);
    if (at != std::string::npos) {
      if (!reply.keys.empty()) platform::test::typeKeys(reply.keys);
      progress->searchFrom = at + reply.prompt.size();
      ++progress->next;
    }
    return progress->next < progress->replies.size();
  });
}

// Answers the quiz's prompts with the script's keys in turn; a 0 lets one time out.
inline std::vector<Reply> answers(const std::string& script, const std::string& promptText = answerPrompt) {
  std::vector<Reply> replies;
  for (char key : script) replies.push_back({promptText, key == 0 ? "" : std::string(1, key)});
  return replies;
}

inline void answerPrompts(const std::string& script, const std::string& promptText = answerPrompt) {
  replyInTurn(answers(script, promptText));
}

class GameTest : public testing::Test {
 protected:
  void SetUp() override {
    platform::test::reset(options());
    resetDoorRecords();
    runState.localMode = true;
    runState.bannerText = CountedString(banner);
    runState.topTenBase = CountedString("ZXQUANDR");
    runState.topTenExtension = CountedString(".TOP");
    runState.topTenPathGiven = false;
    assignShared(topTenFile, CountedString("ZXQUANDR.TOP"));
    callerRecord.name = CountedString("John Smith");
    callerRecord.timeLimitMinutes = 10;
  }

  virtual platform::test::Options options() const { return {}; }

  // Runs `body` as the program's main; the start time is taken inside, on the
  // program's own clock.
  int run(std::function<void()> body) {
    return platform::test::run([body]() {
      runState.startSeconds = secondsOfDay();
      body();
    });
  }

  // The question file opened as at start-up, then `body`.
  int runWithQuestions(std::function<void()> body) {
    return run([body]() {
      openQuestionFile();
      body();
    });
  }

  const std::string& output() const { return platform::test::dosOutput(); }

  TempDir directory;
};

}  // namespace game_test
