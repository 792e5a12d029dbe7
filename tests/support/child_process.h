// Runs part of a test in a child process of its own: for what a test process must not
// do to itself (a file-size limit, a changed user, a signal it cannot take back). The
// child's result comes back as text, which the test then checks.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>

namespace test_support {

// The text `body` returns in a forked child; "died: signal N" or "exited: N" when the
// child ends some other way.
inline std::string inChildProcess(const std::function<std::string()>& body) {
  int ends[2];
  if (pipe(ends) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    const std::string result = body();
    const ssize_t ignored = write(ends[1], result.data(), result.size());
    (void)ignored;
    _exit(0);
  }
  close(ends[1]);
  std::string result;
  char buffer[256];
  for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) > 0;) result.append(buffer, static_cast<size_t>(got));
  close(ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFSIGNALED(status)) return "died: signal " + std::to_string(WTERMSIG(status));
  if (WEXITSTATUS(status) != 0) return "exited: " + std::to_string(WEXITSTATUS(status));
  return result;
}

// In the child: files cannot grow past `bytes`, and a write that tries fails with
// EFBIG instead of killing the process (as the door's own signal handling has it).
inline void limitFileSize(rlim_t bytes) {
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{bytes, bytes};
  setrlimit(RLIMIT_FSIZE, &limit);
}

}  // namespace test_support
