// The door run by the sysop inside a real tmux: tmux turns its own key names into the
// bytes its panes get (Shift-F1 as ESC [ 1 ; 2 P), so this checks the keyboard and the
// screen against the terminal multiplexer itself. Skipped where tmux is not installed.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/door_texts.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds timeout{10};

struct CommandResult {
  int status = -1;
  std::string output;
};

// Runs a program with its arguments (no shell) and returns its exit status and what it
// wrote. NOTE: a command that starts the tmux server leaves the server holding its
// output, so reading stops once the command itself has ended.
CommandResult run(const std::vector<std::string>& arguments) {
  int ends[2];
  if (pipe(ends) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    dup2(ends[1], 1);
    close(ends[0]);
    close(ends[1]);
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(ends[1]);
  CommandResult result;
  int raw = 0;
  bool ended = false;
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    pollfd ready{ends[0], POLLIN, 0};
    if (poll(&ready, 1, 20) > 0) {
      char buffer[4096];
      const ssize_t count = read(ends[0], buffer, sizeof buffer);
      if (count > 0) {
        result.output.append(buffer, static_cast<size_t>(count));
        continue;
      }
      if (count == 0) break;
    }
    if (ended) break;  // ended, and nothing more came within one poll
    ended = waitpid(child, &raw, WNOHANG) == child;
  }
  close(ends[0]);
  if (!ended) {
    if (waitpid(child, &raw, WNOHANG) != child) {
      kill(child, SIGKILL);
      waitpid(child, &raw, 0);
    }
  }
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return result;
}

bool tmuxInstalled() { return run({"tmux", "-V"}).status == 0; }

// One tmux server of our own (its socket in the test's directory), with one 80 x 25
// pane running the door.
class TmuxDoor {
 public:
  explicit TmuxDoor(const std::filesystem::path& directory)
      : socket_(directory / "tmux.socket"), config_(directory / "tmux.conf") {
    // A pane that keeps its screen after the door ends, so that it can still be read.
    std::ofstream(config_) << "set -g remain-on-exit on\n";
    const std::string door = (test_support::buildDirectory() / "quandrel").string();
    // NOTE: tmux's own record of a pane's exit status is not always there when the pane
    // is marked dead, so the shell that runs the door writes it down.
    exitFile_ = directory / "exit-code";
    started_ = tmux({"new-session", "-d", "-x", "80", "-y", "25", "-c", directory.string(),
                     "env QUANDREL_SCREEN=tty '" + door + "' /L; echo $? > '" + exitFile_.string() + "'"})
                   .status == 0;
  }
  ~TmuxDoor() { tmux({"kill-server"}); }

  bool started() const { return started_; }
  void sendKeys(const std::string& keys) { tmux({"send-keys", keys}); }
  std::string screen() { return tmux({"capture-pane", "-p"}).output; }

  bool waitForText(const std::string& text) {
    return waitUntil([&] { return screen().find(text) != std::string::npos; });
  }
  // The exit code of the door once it has ended, or -1.
  int waitForExitCode() {
    std::string line;
    waitUntil([&] {
      std::ifstream file(exitFile_);
      return static_cast<bool>(std::getline(file, line)) && file.good();
    });
    return line.empty() ? -1 : std::atoi(line.c_str());
  }

 private:
  CommandResult tmux(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"tmux", "-S", socket_.string(), "-f", config_.string()});
    return run(arguments);
  }
  template <typename Condition>
  bool waitUntil(Condition condition) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
      if (condition()) return true;
      usleep(20000);
    }
    return false;
  }

  std::filesystem::path socket_;
  std::filesystem::path config_;
  std::filesystem::path exitFile_;
  bool started_ = false;
};

class TmuxTerminal : public testing::Test {
 protected:
  void SetUp() override {
    if (!tmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
    const std::filesystem::path questions = test_support::buildDirectory() / "data" / "ZXQUANDR.DAT";
    ASSERT_TRUE(std::filesystem::exists(questions)) << questions;
    std::filesystem::copy_file(questions, directory_.file("ZXQUANDR.DAT"));
  }
  TempDir directory_;
};

TEST_F(TmuxTerminal, ShiftF1EndsTheRunWithCode1) {
  TmuxDoor door(directory_.path());
  ASSERT_TRUE(door.started());
  ASSERT_TRUE(door.waitForText(door_texts::withoutEndSpace(door_texts::colourQuestion))) << door.screen();
  door.sendKeys("S-F1");
  EXPECT_EQ(door.waitForExitCode(), 1) << door.screen();
}

TEST_F(TmuxTerminal, AGameWithShiftF9IgnoredLocallyEndsWithTheClosingLines) {
  TmuxDoor door(directory_.path());
  ASSERT_TRUE(door.started());
  ASSERT_TRUE(door.waitForText(door_texts::withoutEndSpace(door_texts::colourQuestion))) << door.screen();
  door.sendKeys("y");
  ASSERT_TRUE(door.waitForText(door_texts::withoutEndSpace(door_texts::answerPrompt))) << door.screen();
  door.sendKeys("2");
  ASSERT_TRUE(door.waitForText(door_texts::wrongCount)) << door.screen();
  // Shift-F9 hangs up a remote caller; in a local run it does nothing.
  door.sendKeys("S-F9");
  door.sendKeys("q");
  EXPECT_EQ(door.waitForExitCode(), 0);
  const std::string screen = door.screen();
  EXPECT_NE(screen.find(door_texts::thanks), std::string::npos) << screen;
  EXPECT_NE(screen.find("╔═════════════════════════════════════════════╗"), std::string::npos) << screen;
  EXPECT_NE(screen.find("╚═════════════════════════════════════════════╝"), std::string::npos) << screen;
}

}  // namespace
