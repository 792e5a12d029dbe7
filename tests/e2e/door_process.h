// The real door as a child process for the end-to-end tests: its directory, its
// arguments and QUANDREL_* settings (every other QUANDREL_* variable of the test's
// own environment is taken away), its standard input and output, a descriptor it
// inherits as a board hands one over, and its standard error on a pipe.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/door_run.h"
#include "support/program_run.h"
#include "support/timed_reads.h"

namespace door_e2e {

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
  explicit DoorProcess(const DoorOptions& options) : program_(programSetup(options)) { errorPipe_.closeWriteEnd(); }

  bool started() const { return program_.started(); }
  pid_t pid() const { return program_.pid(); }

  // The exit status (128 + the signal for a killed door), or -1 if it did not end in
  // time (it is killed then).
  int waitForExit(std::chrono::milliseconds deadline = test_support::programDeadline) {
    return program_.waitForExit(deadline);
  }

  // What the door wrote on standard error until `enough` says so (or it closed it).
  std::string errorsUntil(const test_support::Enough& enough) {
    errorText_ += test_support::readUntil(errorPipe_.readEnd(),
                                          [&](const std::string& more) { return enough(errorText_ + more); });
    return errorText_;
  }
  // Everything it wrote on standard error, to its end (call after it ended).
  std::string allErrors() {
    return errorsUntil([](const std::string&) { return false; });
  }

 private:
  test_support::ProgramSetup programSetup(const DoorOptions& options) const {
    if (!errorPipe_.made()) return {};
    test_support::ProgramSetup program;
    program.arguments = {(test_support::buildDirectory() / "quandrel").string()};
    program.arguments.insert(program.arguments.end(), options.arguments.begin(), options.arguments.end());
    program.directory = options.directory;
    program.withoutQuandrelSettings = true;
    program.environment.assign(options.settings.begin(), options.settings.end());
    program.input = options.input;
    program.output = options.output;
    program.errors = errorPipe_.writeEnd();
    if (options.inherited >= 0) program.inherited.push_back({.fd = options.inherited, .as = options.inheritedAs});
    return program;
  }

  test_support::Pipe errorPipe_;
  test_support::ProgramRun program_;  // after the pipe: ended before it is closed
  std::string errorText_;
};

// A directory with the question file and a drop file for `caller` (remote at 2400
// on COM1 unless told otherwise).
inline void prepareDirectory(const std::filesystem::path& directory, const door_test::DropFileCaller& caller = {}) {
  std::filesystem::copy_file(test_support::buildDirectory() / "data" / "ZXQUANDR.DAT", directory / "ZXQUANDR.DAT");
  std::ofstream drop(directory / "ZXDOORS.DAT", std::ios::binary);
  for (const std::string& line : door_test::dropFileLines(caller)) drop << line << "\r\n";
}

}  // namespace door_e2e
