// The end-to-end attacks on the top ten: a winner's door played up to its quit, strace
// to stop or kill it at a system call of the real program (`-e
// inject=SYSCALL:signal=KILL:when=N`: the program has no hook for it), what a bulletin
// holds afterwards, and a directory of shared bulletins holding an old list.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bulletin_files.h"
#include "door_node.h"
#include "support/program_run.h"
#include "support/temp_dir.h"
#include "support/timed_reads.h"

namespace bulletin_attack {

using namespace bulletin_files;
using namespace std::chrono_literals;

inline const std::string congratulations = door_node::congratulations;
inline const std::string oldWinner = " 50% OLD WINNER" + std::string(22, '.') + "01-02-94";

// Where scripts/deps installs strace.
inline const std::string strace = "/usr/bin/strace";

inline bool haveStrace() { return access(strace.c_str(), X_OK) == 0; }

// The door run by strace: `action` ("signal=KILL", "signal=STOP") at the n-th call of
// `syscall`, and no other call traced; what strace saw goes to `traceFile`.
inline void traceDoor(door_node::Options& options, const std::string& syscall, int n, const std::string& action,
                      const std::string& traceFile = "/dev/null") {
  options.wrapper = {strace, "-f", "-o", traceFile, "-e", "trace=" + syscall,
                     "-e", "inject=" + syscall + ":" + action + ":when=" + std::to_string(n)};
  // A sanitized build's leak check refuses to run under a tracer, and fails the exit.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  options.environment.emplace_back("ASAN_OPTIONS", std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0");
}

// The start of node `name`'s entry for a percentage.
inline std::string entryStart(int percentage, const std::string& name) {
  const std::string digits = std::to_string(percentage);
  return std::string(3 - digits.size(), ' ') + digits + "% " + name + std::string(30 - name.size(), '.') + "..";
}

// The list before the attack: one old winner and nine default lines.
inline std::vector<std::string> oldEntries() {
  std::vector<std::string> entries(10, defaultLine);
  entries[0] = oldWinner;
  return entries;
}

// What a bulletin holds: the old list, a new list (whole, with `winner` on top of the
// old one), or anything else.
enum class Held { oldList, newList, other };

inline Held heldBy(const std::string& bytes, bool colour, const std::string& winner) {
  std::vector<std::string> texts;
  const bool isWhole = colour ? wholeColourTexts(bytes, texts) : wholePlainTexts(bytes, texts);
  if (!isWhole) return Held::other;
  const std::vector<std::string> entries(texts.begin() + 2, texts.end());
  if (entries == oldEntries()) return Held::oldList;
  if (entries[0].starts_with(winner) && entries[1] == oldWinner) return Held::newList;
  return Held::other;
}

inline std::string describe(Held held) {
  return held == Held::oldList ? "old" : held == Held::newList ? "new" : "neither";
}

// A winner's door, played up to its quit and then left to finish.
class Winner {
 public:
  Winner(const fs::path& nodeDir, const std::string& name, int wrong, door_node::Options options) {
    door_node::prepareNode(nodeDir, name);
    options.errors = errors_.writeEnd();
    door_ = std::make_unique<door_node::DoorProcess>(nodeDir, options);
    errors_.closeWriteEnd();
    played_ = door_->started() && door_node::playAnswers(*door_, 20, wrong);
    if (played_) door_->type("q");
  }
  bool played() const { return played_; }
  pid_t pid() const { return door_->pid(); }

  // The run to its end (the pause after the list, or the colour question of a caller
  // who did not get in, answered); the exit code.
  int finish(std::chrono::milliseconds deadline = test_support::hostDeadline) {
    const std::string got = door_->readThroughFirst({door_node::enterPause, door_node::colourQuestion}, deadline);
    if (got.ends_with(door_node::enterPause)) door_->type("\r");
    if (got.ends_with(door_node::colourQuestion)) door_->type("n");
    door_->readToTheEnd();
    const int exitCode = door_->waitForExit();
    errorText_ = test_support::readToEnd(errors_.readEnd());
    return exitCode;
  }
  bool congratulated() const { return door_->transcript().find(congratulations) != std::string::npos; }
  // The door's standard error, once it has finished.
  const std::string& errors() const { return errorText_; }

 private:
  test_support::Pipe errors_;
  std::unique_ptr<door_node::DoorProcess> door_;
  bool played_ = false;
  std::string errorText_;
};

// The hidden temporary files of replacements in `directory`.
inline std::vector<std::string> temporaries(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".quandrel-") != std::string::npos) names.push_back(name);
  }
  return names;
}

// The door that strace (process `tracer`) runs, once the signal strace injected has
// stopped it, as strace's trace (`traceFile`) says; -1 if that did not come by the
// deadline. strace stops the door for a moment at every call it looks at, and a
// loaded host may leave one of those moments long: only the trace tells them apart.
inline pid_t stoppedChildOf(pid_t tracer, const std::filesystem::path& traceFile, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    std::ifstream trace(traceFile);
    const std::string seen((std::istreambuf_iterator<char>(trace)), std::istreambuf_iterator<char>());
    if (seen.find("--- stopped by SIGSTOP ---") != std::string::npos) {
      std::ifstream children("/proc/" + std::to_string(tracer) + "/task/" + std::to_string(tracer) + "/children");
      pid_t child = -1;
      return children >> child ? child : -1;
    }
    std::this_thread::sleep_for(10ms);
  }
  return -1;
}

inline unsigned long long startTimeOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  std::istringstream fields(text.substr(text.rfind(')') + 1));
  std::string field;
  for (int number = 3; number <= 22; ++number) fields >> field;
  return std::stoull(field);
}

class BulletinAttacks : public testing::Test {
 protected:
  void SetUp() override {
    shared_ = dir_.file("shared");
    fs::create_directories(shared_);
  }
  // The shared bulletins with the old list in them.
  void writeOldPair(const std::string& plainName, const std::string& colourName) const {
    std::ofstream(shared_ / plainName, std::ios::binary) << plainBulletin(oldEntries());
    std::ofstream(shared_ / colourName, std::ios::binary) << colourBulletin(oldEntries());
  }
  // A door that writes the shared bulletins as BULL.BBS and BULL.CLR.
  door_node::Options byPath() const {
    door_node::Options options;
    options.arguments = {"/P", "C:\\BULL"};
    options.environment = {{"QUANDREL_DRIVE_C", shared_.string()}};
    return options;
  }
  // A node whose ZXQUANDR.TOP and ZXQUANDR.CLR are hard links to the shared ones: the
  // door writes them in place.
  fs::path hardLinkedNode(const std::string& name) const {
    writeOldPair("ZXQUANDR.TOP", "ZXQUANDR.CLR");
    const fs::path node = dir_.file(name);
    fs::create_directories(node);
    fs::create_hard_link(shared_ / "ZXQUANDR.TOP", node / "ZXQUANDR.TOP");
    fs::create_hard_link(shared_ / "ZXQUANDR.CLR", node / "ZXQUANDR.CLR");
    return node;
  }

  TempDir dir_;
  fs::path shared_;
};


}  // namespace bulletin_attack
