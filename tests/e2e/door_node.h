// The real door as a child process with a caller on its standard input and output
// (QUANDREL_COM1=stdio), in a directory of its own: what the tests of many nodes,
// hard ends and odd files start. The caller's side plays the game through the pipes.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/door_run.h"
#include "support/door_texts.h"
#include "support/program_run.h"
#include "support/timed_reads.h"

namespace door_node {

using door_texts::answerPrompt;
using door_texts::colourQuestion;
using door_texts::enterPause;
using door_texts::congratulations;

// A node's directory: the question file (every answer is 1) and a drop file for a
// caller named `name` on COM1.
inline void prepareNode(const std::filesystem::path& directory, const std::string& name, int questions = 30) {
  std::filesystem::create_directories(directory);
  std::ofstream records(directory / "ZXQUANDR.DAT", std::ios::binary);
  for (int n = 1; n <= questions; ++n) {
    const QuestionRecord record = door_test::questionRecord(door_test::sampleQuestion(n, '1'));
    records.write(reinterpret_cast<const char*>(&record), sizeof record);
  }
  door_test::DropFileCaller caller;
  caller.name = name;
  std::ofstream drop(directory / "ZXDOORS.DAT", std::ios::binary);
  for (const std::string& line : door_test::dropFileLines(caller)) drop << line << "\r\n";
}

struct Options {
  std::vector<std::string> arguments;                            // after the program's name
  std::vector<std::pair<std::string, std::string>> environment;  // set in the child
  std::function<void()> beforeExec;                              // runs in the child
  int errors = -1;  // its standard error (-1: /dev/null)
};

// The door, its caller's pipes, its exit.
class DoorProcess {
 public:
  DoorProcess(const std::filesystem::path& directory, const Options& options)
      : program_(programSetup(directory, options)) {
    caller_.handOver();
  }

  bool started() const { return program_.started(); }
  pid_t pid() const { return program_.pid(); }

  // What the door sent, up to and including `text` (or to the deadline).
  std::string readThrough(const std::string& text) {
    std::string got = test_support::readUntil(caller_.fromProgram(), [&](const std::string& more) {
      return (pending_ + more).find(text) != std::string::npos;
    });
    got = pending_ + got;
    const std::size_t at = got.find(text);
    if (at == std::string::npos) {
      pending_.clear();
      transcript_ += got;
      return got;
    }
    pending_ = got.substr(at + text.size());
    got.resize(at + text.size());
    transcript_ += got;
    return got;
  }
  void type(const std::string& keys) const {
    const ssize_t sent = write(caller_.toProgram(), keys.data(), keys.size());
    (void)sent;
  }
  // Everything else the door sends, to the end of the call.
  std::string readToTheEnd() {
    std::string got = pending_ + test_support::readToEnd(caller_.fromProgram());
    pending_.clear();
    transcript_ += got;
    return got;
  }
  const std::string& transcript() const { return transcript_; }

  // The exit code (128 + the signal when killed by one), or -1 if it did not end in
  // `deadline` (it is killed then).
  int waitForExit(std::chrono::milliseconds deadline = test_support::programDeadline) {
    return program_.waitForExit(deadline);
  }

 private:
  test_support::ProgramSetup programSetup(const std::filesystem::path& directory, const Options& options) const {
    // A door that has ended must fail the caller's next key, not end the test.
    signal(SIGPIPE, SIG_IGN);
    if (!caller_.made()) return {};
    test_support::ProgramSetup program;
    program.arguments = {(test_support::buildDirectory() / "quandrel").string()};
    program.arguments.insert(program.arguments.end(), options.arguments.begin(), options.arguments.end());
    program.directory = directory;
    program.withoutQuandrelSettings = true;
    program.environment = {{"QUANDREL_SCREEN", "none"}, {"QUANDREL_COM1", "stdio"}};
    program.environment.insert(program.environment.end(), options.environment.begin(), options.environment.end());
    program.input = caller_.programInput();
    program.output = caller_.programOutput();
    program.beforeExec = options.beforeExec;
    program.errors = options.errors;
    return program;
  }

  test_support::StdioCaller caller_;
  test_support::ProgramRun program_;  // after the caller: ended before the pipes are closed
  std::string pending_;
  std::string transcript_;
};

// The caller's game up to the last answer: "n" at the colour question when it is
// asked, `right` answers of 1 and `wrong` of 2, each at its prompt, and the prompt
// after them left waiting. False when a prompt never came.
inline bool playAnswers(DoorProcess& door, int right, int wrong, bool colourAsked = true) {
  if (colourAsked) {
    if (door.readThrough(colourQuestion).find(colourQuestion) == std::string::npos) return false;
    door.type("n");
  }
  if (door.readThrough(answerPrompt).find(answerPrompt) == std::string::npos) return false;
  for (int i = 0; i < right + wrong; ++i) {
    door.type(i < right ? "1" : "2");
    if (door.readThrough(answerPrompt).find(answerPrompt) == std::string::npos) return false;
  }
  return true;
}

}  // namespace door_node
