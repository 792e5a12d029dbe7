// The real door as a child process for the end-to-end tests: its directory, its
// arguments and QUANDREL_* settings (every other QUANDREL_* variable of the test's
// own environment is taken away), its standard input and output, a descriptor it
// inherits as a board hands one over, and its standard error on a pipe.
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
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/door_run.h"
#include "support/timed_reads.h"

namespace door_e2e {

inline constexpr auto runDeadline = std::chrono::seconds(30);

inline std::filesystem::path binaryDirectory() {
  if (const char* directory = std::getenv("QTEST_BINARY_DIR")) return directory;
  return QTEST_BINARY_DIR_DEFAULT;
}

struct DoorOptions {
  std::filesystem::path directory;
  std::vector<std::string> arguments;
  std::map<std::string, std::string> settings;  // QUANDREL_COM1=..., QUANDREL_SCREEN=...
  int input = -1;   // the door's standard input (-1: /dev/null)
  int output = -1;  // its standard output (-1: /dev/null)
  int inherited = -1;    // a descriptor the door inherits ...
  int inheritedAs = -1;  // ... under this number
};

class DoorProcess {
 public:
  explicit DoorProcess(const DoorOptions& options) {
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return;
    const std::string program = (binaryDirectory() / "quandrel").string();
    std::vector<std::string> texts{program};
    texts.insert(texts.end(), options.arguments.begin(), options.arguments.end());
    pid = fork();
    if (pid == 0) {
      dup2(pipeEnds[1], STDERR_FILENO);
      const int nothing = open("/dev/null", O_RDWR);
      dup2(options.input >= 0 ? options.input : nothing, STDIN_FILENO);
      dup2(options.output >= 0 ? options.output : nothing, STDOUT_FILENO);
      if (options.inherited >= 0) dup2(options.inherited, options.inheritedAs);  // without close-on-exec
      if (chdir(options.directory.c_str()) != 0) _exit(126);
      std::vector<std::string> ours;
      for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::string_view(*entry).starts_with("QUANDREL_")) ours.emplace_back(*entry);
      }
      for (const std::string& entry : ours) unsetenv(entry.substr(0, entry.find('=')).c_str());
      for (const auto& [name, value] : options.settings) setenv(name.c_str(), value.c_str(), 1);
      std::vector<char*> argv;
      for (std::string& text : texts) argv.push_back(text.data());
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(pipeEnds[1]);
    errors = pipeEnds[0];
  }
  ~DoorProcess() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (errors >= 0) close(errors);
  }
  DoorProcess(const DoorProcess&) = delete;
  DoorProcess& operator=(const DoorProcess&) = delete;

  // The exit status (128 + the signal for a killed door), or -1 if it did not end in
  // time (it is killed then).
  int waitForExit(std::chrono::milliseconds deadline = runDeadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
  }

  // What the door wrote on standard error until `enough` says so (or it closed it).
  std::string errorsUntil(const std::function<bool(const std::string&)>& enough) {
    errorText += test_support::readUntil(errors, [&](const std::string& more) { return enough(errorText + more); });
    return errorText;
  }
  // Everything it wrote on standard error, to its end (call after it ended).
  std::string allErrors() {
    return errorsUntil([](const std::string&) { return false; });
  }

  pid_t pid = -1;
  int errors = -1;
  std::string errorText;
};

// A directory with the question file and a drop file for `caller` (remote at 2400
// on COM1 unless told otherwise).
inline void prepareDirectory(const std::filesystem::path& directory, const door_test::DropFileCaller& caller = {}) {
  std::filesystem::copy_file(binaryDirectory() / "data" / "ZXQUANDR.DAT", directory / "ZXQUANDR.DAT");
  std::ofstream drop(directory / "ZXDOORS.DAT", std::ios::binary);
  for (const std::string& line : door_test::dropFileLines(caller)) drop << line << "\r\n";
}

}  // namespace door_e2e
