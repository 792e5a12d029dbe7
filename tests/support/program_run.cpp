// Starting a program for a test, waiting for its end, and the pipes it is given.
#include "support/program_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <thread>

extern char** environ;

namespace test_support {
namespace {

// In the child: takes away every QUANDREL_* variable it inherited.
void unsetQuandrelSettings() {
  std::vector<std::string> names;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (text.starts_with("QUANDREL_")) names.emplace_back(text.substr(0, text.find('=')));
  }
  for (const std::string& name : names) unsetenv(name.c_str());
}

// In the child: the program's streams, descriptors, directory and environment, then the
// program itself. Ends the child with 126 when the directory cannot be entered and 127
// when the program cannot be run.
[[noreturn]] void becomeProgram(const ProgramSetup& setup, std::vector<char*>& argv) {
  const int nothing = open("/dev/null", O_RDWR);
  dup2(setup.input >= 0 ? setup.input : nothing, STDIN_FILENO);
  dup2(setup.output >= 0 ? setup.output : nothing, STDOUT_FILENO);
  dup2(setup.errors >= 0 ? setup.errors : nothing, STDERR_FILENO);
  for (const Inherited& kept : setup.inherited) {
    if (kept.as < 0 || kept.as == kept.fd) {
      fcntl(kept.fd, F_SETFD, 0);  // the same number, without close-on-exec
    } else {
      dup2(kept.fd, kept.as);  // the copy has no close-on-exec
    }
  }
  if (!setup.directory.empty() && chdir(setup.directory.c_str()) != 0) _exit(126);
  if (setup.withoutQuandrelSettings) unsetQuandrelSettings();
  for (const auto& [name, value] : setup.environment) setenv(name.c_str(), value.c_str(), 1);
  if (setup.beforeExec) setup.beforeExec();
  execv(argv[0], argv.data());
  _exit(127);
}

}  // namespace

std::filesystem::path buildDirectory() {
  const char* directory = std::getenv("QTEST_BINARY_DIR");
  return directory != nullptr ? directory : "";
}

std::filesystem::path sourceDirectory() {
  const char* directory = std::getenv("QTEST_SOURCE_DIR");
  return directory != nullptr ? directory : "";
}

ProgramRun::ProgramRun(const ProgramSetup& setup) {
  if (setup.arguments.empty()) return;
  std::vector<std::string> texts = setup.arguments;
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) becomeProgram(setup, argv);
}

ProgramRun::~ProgramRun() {
  if (pid_ > 0 && !exitCode_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

int ProgramRun::waitForExit(std::chrono::milliseconds deadline) {
  if (exitCode_) return *exitCode_;
  if (pid_ <= 0) return -1;
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return *exitCode_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return -1;
}

Pipe::Pipe() {
  made_ = pipe2(ends_, O_CLOEXEC) == 0;
  if (!made_) ends_[0] = ends_[1] = -1;
}

Pipe::~Pipe() {
  closeReadEnd();
  closeWriteEnd();
}

void Pipe::closeReadEnd() {
  if (ends_[0] >= 0) close(ends_[0]);
  ends_[0] = -1;
}

void Pipe::closeWriteEnd() {
  if (ends_[1] >= 0) close(ends_[1]);
  ends_[1] = -1;
}

}  // namespace test_support
