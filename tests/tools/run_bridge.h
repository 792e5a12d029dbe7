// quandrel-run as a board runs it, for the tests: the program started with chosen
// arguments, environment and descriptors, its exit code and messages; reads that wait
// as long as a real program may take; a stand-in door that writes down what it was
// given; a caller's side of a game.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/door_run.h"
#include "support/timed_reads.h"
#include "tool_paths.h"

namespace bridge_test {

// Bounds a test that fails; a run that works ends in a fraction of it.
inline constexpr auto deadline = std::chrono::seconds(30);

inline std::string quandrelRun() { return tool_test::binaryDir() + "/quandrel-run"; }
inline std::string quandrel() { return tool_test::binaryDir() + "/quandrel"; }

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

inline void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Reads from the programs a test starts: they wait as long as a real program may take.
inline std::string readUntil(int fd, const test_support::Enough& enough) {
  return test_support::readUntil(fd, enough, nullptr, deadline);
}
inline std::string readUntilText(int fd, std::string_view text) {
  return test_support::readUntilText(fd, text, deadline);
}

struct RunSetup {
  std::vector<std::string> arguments;  // the program first
  std::vector<std::pair<std::string, std::string>> environment;  // set in the child
  int input = -1;   // -1: /dev/null
  int output = -1;  // -1: a pipe the test reads
  std::vector<int> inherited;  // descriptors the child keeps
};

// A child process, its standard error (and output, unless given) on pipes.
struct Process {
  pid_t pid = -1;
  int errors = -1;
  int output = -1;

  explicit Process(const RunSetup& setup) {
    int errorPipe[2];
    int outputPipe[2];
    if (pipe2(errorPipe, O_CLOEXEC) != 0 || pipe2(outputPipe, O_CLOEXEC) != 0) return;
    pid = fork();
    if (pid == 0) {
      const int nothing = open("/dev/null", O_RDWR);
      dup2(setup.input >= 0 ? setup.input : nothing, STDIN_FILENO);
      dup2(setup.output >= 0 ? setup.output : outputPipe[1], STDOUT_FILENO);
      dup2(errorPipe[1], STDERR_FILENO);
      for (int fd : setup.inherited) fcntl(fd, F_SETFD, 0);
      for (const auto& [name, value] : setup.environment) setenv(name.c_str(), value.c_str(), 1);
      std::vector<char*> argv;
      for (const std::string& argument : setup.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(errorPipe[1]);
    close(outputPipe[1]);
    errors = errorPipe[0];
    output = outputPipe[0];
  }
  ~Process() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (errors >= 0) close(errors);
    if (output >= 0) close(output);
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // The exit code (128 + N for signal N), or -1 if it did not end in time (it is
  // killed then).
  int waitForExit() {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

  // All that the process wrote to standard error or output, once it has ended.
  std::string errorText() { return test_support::readToEnd(errors, nullptr, deadline); }
  std::string outputText() { return test_support::readToEnd(output, nullptr, deadline); }
};

// A stand-in for the door: writes its directory, arguments, line, node and screen settings and
// drop file into $FAKE_REPORT, then does what $FAKE_ACTION says: "exit N", "signal"
// (kills itself with SIGTERM) or "trap" (says "ready", then waits for a SIGTERM and
// exits with 5).
inline std::filesystem::path writeFakeDoor(const std::filesystem::path& directory) {
  const std::filesystem::path door = directory / "fake-door";
  writeFile(door,
            "#!/bin/sh\n"
            "pwd > \"$FAKE_REPORT/cwd\"\n"
            "printf '%s\\n' \"$@\" > \"$FAKE_REPORT/args\"\n"
            "env | grep -E '^QUANDREL_(COM|NODE_DIR|SCREEN)' | sort > \"$FAKE_REPORT/env\"\n"
            "cat \"$QUANDREL_NODE_DIR/ZXDOORS.DAT\" > \"$FAKE_REPORT/dropfile\"\n"
            "case \"$FAKE_ACTION\" in\n"
            "  exit*) exit ${FAKE_ACTION#exit } ;;\n"
            "  signal) kill -TERM $$ ;;\n"
            "  trap)\n"
            "    trap 'kill $waiting; echo TERM > \"$FAKE_REPORT/trapped\"; exit 5' TERM\n"
            "    sleep 30 & waiting=$!\n"
            "    : > \"$FAKE_REPORT/ready\"\n"
            "    wait $waiting ;;\n"
            "esac\n");
  std::filesystem::permissions(door, std::filesystem::perms::owner_all);
  return door;
}

inline constexpr std::string_view answerPrompt = "Enter Answer: [1,2,3,4,<Q>uit to ZENTARIO]? ";

// The caller's side of a game: no colour, then quit at the first question; all that
// arrived, after what `got` holds already.
inline std::string playAndQuit(int input, int output, std::string got = {}) {
  if (got.find("[y/n]") == std::string::npos) got += readUntilText(input, "[y/n]");
  EXPECT_NE(got.find("Do you want ANSI/GRAPHICS? [y/n] "), std::string::npos) << got;
  EXPECT_EQ(write(output, "n", 1), 1);
  got += readUntil(input, [&](const std::string& more) {
    return (got + more).find(answerPrompt) != std::string::npos;
  });
  EXPECT_NE(got.find(answerPrompt), std::string::npos) << got;
  EXPECT_EQ(write(output, "Q", 1), 1);
  got += readUntil(input, [&](const std::string& more) {
    return (got + more).find("Thank you for playing Quandrel!") != std::string::npos;
  });
  EXPECT_NE(got.find("Thank you for playing Quandrel!"), std::string::npos) << got;
  return got;
}

// A program on the PATH, or an empty text.
inline std::string programOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string directories = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= directories.size();) {
    const std::size_t end = std::min(directories.find(':', start), directories.size());
    const std::filesystem::path candidate = std::filesystem::path(directories.substr(start, end - start)) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return {};
}

// The caller's side of a game whose every answer is 1: no colour, 20 answers, quit,
// the Enter after the new top ten; all that arrived, after what `got` holds already.
inline std::string playIntoTheTopTen(int input, int output, std::string got = {}) {
  if (got.find("[y/n]") == std::string::npos) got += readUntilText(input, "[y/n]");
  EXPECT_EQ(write(output, "n", 1), 1);
  constexpr std::size_t topTenAnswers = 20;
  for (std::size_t answered = 0; answered <= topTenAnswers; ++answered) {
    got += readUntil(input, [&](const std::string& more) {
      return door_test::countOf(got + more, answerPrompt) > answered;
    });
    if (door_test::countOf(got, answerPrompt) <= answered) {
      ADD_FAILURE() << "no question after " << answered << " answers: " << got;
      return got;
    }
    EXPECT_EQ(write(output, answered < topTenAnswers ? "1" : "Q", 1), 1);
  }
  got += readUntil(input, [&](const std::string& more) {
    return (got + more).find("Press your ENTER key to continue") != std::string::npos;
  });
  EXPECT_NE(got.find("CONGRATULATIONS... You have entered the TOP TEN WINNERS!"), std::string::npos) << got;
  EXPECT_EQ(write(output, "\r", 1), 1);
  got += readUntil(input, [&](const std::string& more) {
    return (got + more).find("Thank you for playing Quandrel!") != std::string::npos;
  });
  EXPECT_NE(got.find("Thank you for playing Quandrel!"), std::string::npos) << got;
  return got;
}

}  // namespace bridge_test
