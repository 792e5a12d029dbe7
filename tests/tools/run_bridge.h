// quandrel-run as a board runs it, for the tests: the program started with chosen
// arguments, environment and descriptors, its exit code and messages; reads that wait
// as long as a real program may take; a stand-in door that writes down what it was
// given; a caller's side of a game.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/door_run.h"
#include "support/door_texts.h"
#include "support/program_run.h"
#include "support/timed_reads.h"
#include "tool_paths.h"

namespace bridge_test {

// Bounds a test that fails; a run that works ends in a fraction of it.
inline constexpr auto deadline = test_support::programDeadline;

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

// A program started as `setup` says, its standard error (and output, unless given) on
// pipes.
class Process {
 public:
  explicit Process(const RunSetup& setup) : program_(programSetup(setup)) {
    errorPipe_.closeWriteEnd();
    outputPipe_.closeWriteEnd();
  }
  // With `caller` on its standard input and output, handed over once it has started.
  Process(RunSetup setup, test_support::StdioCaller& caller) : Process(onStdio(std::move(setup), caller)) {
    caller.handOver();
  }

  pid_t pid() const { return program_.pid(); }
  int errors() const { return errorPipe_.readEnd(); }
  // The exit code (128 + N for signal N), or -1 if it did not end in time.
  int waitForExit() { return program_.waitForExit(deadline); }

  // All that the process wrote to standard error or output, once it has ended.
  std::string errorText() const { return test_support::readToEnd(errorPipe_.readEnd(), nullptr, deadline); }
  std::string outputText() const { return test_support::readToEnd(outputPipe_.readEnd(), nullptr, deadline); }

 private:
  static RunSetup onStdio(RunSetup setup, const test_support::StdioCaller& caller) {
    setup.input = caller.programInput();
    setup.output = caller.programOutput();
    return setup;
  }
  test_support::ProgramSetup programSetup(const RunSetup& setup) const {
    if (!errorPipe_.made() || !outputPipe_.made()) return {};
    test_support::ProgramSetup program;
    program.arguments = setup.arguments;
    program.environment = setup.environment;
    program.input = setup.input;
    program.output = setup.output >= 0 ? setup.output : outputPipe_.writeEnd();
    program.errors = errorPipe_.writeEnd();
    for (int fd : setup.inherited) program.inherited.push_back({.fd = fd});
    return program;
  }

  test_support::Pipe errorPipe_;
  test_support::Pipe outputPipe_;
  test_support::ProgramRun program_;  // last: ended before its pipes are closed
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
            "printf '%s\\n' \"${QUANDREL_NODE-unset}\" > \"$FAKE_REPORT/node\"\n"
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

using door_texts::answerPrompt;

// The caller's side of a game: no colour, then quit at the first question; all that
// arrived, after what `got` holds already.
inline std::string playAndQuit(int input, int output, std::string got = {}) {
  // The whole question: its last space may come in a write of its own, after what
  // `got` holds.
  using door_texts::colourQuestion;
  got += readUntil(input, [&](const std::string& more) {
    return (got + more).find(colourQuestion) != std::string::npos;
  });
  EXPECT_NE(got.find(colourQuestion), std::string::npos) << got;
  EXPECT_EQ(write(output, "n", 1), 1);
  got += readUntil(input, [&](const std::string& more) {
    return (got + more).find(answerPrompt) != std::string::npos;
  });
  EXPECT_NE(got.find(answerPrompt), std::string::npos) << got;
  EXPECT_EQ(write(output, "Q", 1), 1);
  got += readUntil(input, [&](const std::string& more) {
    return (got + more).find(door_texts::thanks) != std::string::npos;
  });
  EXPECT_NE(got.find(door_texts::thanks), std::string::npos) << got;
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
    return (got + more).find(door_texts::enterPause) != std::string::npos;
  });
  EXPECT_NE(got.find(door_texts::congratulations), std::string::npos) << got;
  EXPECT_EQ(write(output, "\r", 1), 1);
  got += readUntil(input, [&](const std::string& more) {
    return (got + more).find(door_texts::thanks) != std::string::npos;
  });
  EXPECT_NE(got.find(door_texts::thanks), std::string::npos) << got;
  return got;
}

}  // namespace bridge_test
