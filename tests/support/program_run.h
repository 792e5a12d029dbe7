// A real program started by a test as a board, a launcher or a shell starts it: its
// arguments, directory, environment, standard streams and the descriptors it
// inherits; its end waited for within a deadline, and a kill should the test leave it
// running. Also the pipes a test gives such a program.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

// Bounds a test whose program hangs; a run that works ends in a fraction of it.
inline constexpr std::chrono::milliseconds programDeadline = std::chrono::seconds(30);

// Where the build put its programs and data: QTEST_BINARY_DIR, which every test program
// sets at its start unless it is set already.
std::filesystem::path buildDirectory();
// The source tree's top: QTEST_SOURCE_DIR, set the same way.
std::filesystem::path sourceDirectory();

// A descriptor of the test's that the program keeps: as number `as` there, or under its
// own number when `as` is -1.
struct Inherited {
  int fd = -1;
  int as = -1;
};

struct ProgramSetup {
  std::vector<std::string> arguments;  // the program's path first
  std::filesystem::path directory;     // where it runs; empty: where the test runs
  // No QUANDREL_* variable of the test's own environment reaches the program: the
  // door takes every such name for a setting of its own.
  bool withoutQuandrelSettings = false;
  std::vector<std::pair<std::string, std::string>> environment;  // set in the program's environment
  int input = -1;   // its standard input; -1: /dev/null
  int output = -1;  // its standard output; -1: /dev/null
  int errors = -1;  // its standard error; -1: /dev/null
  std::vector<Inherited> inherited;
  std::function<void()> beforeExec;  // runs in the child, last before the program starts
};

class ProgramRun {
 public:
  // Starts nothing when `setup` has no arguments.
  explicit ProgramRun(const ProgramSetup& setup);
  // A program still running is killed (SIGKILL) and waited for.
  ~ProgramRun();
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  // False when the child process could not be made.
  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // The exit code (128 + N for a program killed by signal N), or -1 if it did not end
  // within `deadline` (it is killed at the end of the test then).
  int waitForExit(std::chrono::milliseconds deadline = programDeadline);

 private:
  pid_t pid_ = -1;
  std::optional<int> exitCode_;
};

// A pipe, both ends close-on-exec; whatever end is still open is closed with it.
class Pipe {
 public:
  Pipe();
  ~Pipe();
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  // False when the system would not make it.
  bool made() const { return made_; }
  int readEnd() const { return ends_[0]; }
  int writeEnd() const { return ends_[1]; }
  void closeReadEnd();
  void closeWriteEnd();

 private:
  int ends_[2] = {-1, -1};
  bool made_ = false;
};

// A caller on a program's standard input and output: the program is given
// `programInput()` and `programOutput()`; the caller writes to `toProgram()` and reads
// from `fromProgram()`. Once the program has started, handOver() closes the test's
// copies of the program's ends, so that each side sees the other's end.
class StdioCaller {
 public:
  bool made() const { return keys_.made() && screen_.made(); }
  int programInput() const { return keys_.readEnd(); }
  int programOutput() const { return screen_.writeEnd(); }
  int toProgram() const { return keys_.writeEnd(); }
  int fromProgram() const { return screen_.readEnd(); }
  void handOver() {
    keys_.closeReadEnd();
    screen_.closeWriteEnd();
  }
  // The caller stops typing: the program's input ends.
  void closeToProgram() { keys_.closeWriteEnd(); }
  // The caller is gone: both of the caller's ends are closed.
  void hangUp() {
    keys_.closeWriteEnd();
    screen_.closeReadEnd();
  }

 private:
  Pipe keys_;    // what the caller types
  Pipe screen_;  // what the program sends
};

}  // namespace test_support
