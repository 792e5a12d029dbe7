// The real door as a child process with a caller on its standard input and output
// (QUANDREL_COM1=stdio), in a directory of its own: what the tests of many nodes,
// hard ends and odd files start. The caller's side plays the game through the pipes.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/door_run.h"
#include "support/timed_reads.h"

namespace door_node {

inline std::filesystem::path binaryDirectory() {
  if (const char* directory = std::getenv("QTEST_BINARY_DIR")) return directory;
  return QTEST_BINARY_DIR_DEFAULT;
}

inline const std::string answerPrompt = "Enter Answer: [1,2,3,4,<Q>uit to ZENTARIO]? ";
inline const std::string colourQuestion = "Do you want ANSI/GRAPHICS? [y/n] ";
inline const std::string enterPause = "Press your ENTER key to continue ";
inline const std::string congratulations = "CONGRATULATIONS... You have entered the TOP TEN WINNERS!";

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
};

// The door, its caller's pipes, its exit.
class DoorProcess {
 public:
  DoorProcess(const std::filesystem::path& directory, const Options& options) {
    // A door that has ended must fail the caller's next key, not end the test.
    signal(SIGPIPE, SIG_IGN);
    int toDoor[2];
    int fromDoor[2];
    if (pipe2(toDoor, O_CLOEXEC) != 0) return;
    if (pipe2(fromDoor, O_CLOEXEC) != 0) return;
    const std::string program = (binaryDirectory() / "quandrel").string();
    pid_ = fork();
    if (pid_ == 0) {
      dup2(toDoor[0], STDIN_FILENO);
      dup2(fromDoor[1], STDOUT_FILENO);
      const int nothing = open("/dev/null", O_WRONLY);
      dup2(nothing, STDERR_FILENO);
      if (chdir(directory.c_str()) != 0) _exit(126);
      for (const char* name : {"QUANDREL_COM2", "QUANDREL_COM3", "QUANDREL_COM4", "QUANDREL_DISPLAY",
                               "QUANDREL_ANSI_SYS", "QUANDREL_DRIVE_C"}) {
        unsetenv(name);
      }
      setenv("QUANDREL_SCREEN", "none", 1);
      setenv("QUANDREL_COM1", "stdio", 1);
      for (const auto& [name, value] : options.environment) setenv(name.c_str(), value.c_str(), 1);
      if (options.beforeExec) options.beforeExec();
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const std::string& argument : options.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(toDoor[0]);
    close(fromDoor[1]);
    input_ = toDoor[1];
    output_ = fromDoor[0];
  }
  ~DoorProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    closeCaller();
  }
  DoorProcess(const DoorProcess&) = delete;
  DoorProcess& operator=(const DoorProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // What the door sent, up to and including `text` (or to the deadline).
  std::string readThrough(const std::string& text) {
    std::string got = test_support::readUntil(output_, [&](const std::string& more) {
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
    const ssize_t sent = write(input_, keys.data(), keys.size());
    (void)sent;
  }
  // Everything else the door sends, to the end of the call.
  std::string readToTheEnd() {
    std::string got = pending_ + test_support::readUntil(output_, [](const std::string&) { return false; });
    pending_.clear();
    transcript_ += got;
    return got;
  }
  const std::string& transcript() const { return transcript_; }

  void closeCaller() {
    if (input_ >= 0) close(input_);
    if (output_ >= 0) close(output_);
    input_ = output_ = -1;
  }

  // The exit code (128 + the signal when killed by one), or -1 if it did not end in
  // `deadline` (it is killed then).
  int waitForExit(std::chrono::milliseconds deadline = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (pid_ > 0 && std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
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
