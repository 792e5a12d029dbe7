/*
 * Detects that standard error is the caller's own connection and points descriptor 2 at a logger
 * process instead, or at /dev/null when none starts. The change affects the whole process and
 * whatever it starts later, so it has to come before the door is launched.
 */
#include "bridge/system_log.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace launch {

bool standardErrorIsTheCallersSocket() {
  struct stat error {}, input {};
  // Equal device and inode numbers mean the same open object; the socket test leaves out a
  // terminal shared by both descriptors.
  return fstat(STDERR_FILENO, &error) == 0 && fstat(STDIN_FILENO, &input) == 0 && S_ISSOCK(error.st_mode) &&
         error.st_dev == input.st_dev && error.st_ino == input.st_ino;
}

void sendStandardErrorToTheSystemLog() {
  const int nowhere = open("/dev/null", O_RDWR | O_CLOEXEC);
  int ends[2] = {-1, -1};
  bool logging = false;
  if (nowhere >= 0 && pipe2(ends, O_CLOEXEC) == 0) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
    // The logger's own complaints (no log socket, say) must not reach the caller either.
    posix_spawn_file_actions_adddup2(&actions, nowhere, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, nowhere, STDERR_FILENO);
    char program[] = "logger", tag[] = "-t", name[] = "quandrel", priority[] = "-p", facility[] = "daemon.notice";
    char* argv[] = {program, tag, name, priority, facility, nullptr};
    pid_t logger = -1;
    logging = posix_spawnp(&logger, "logger", &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(ends[0]);
  }
  // dup2 leaves the new descriptor 2 open across exec, for the door.
  dup2(logging ? ends[1] : nowhere, STDERR_FILENO);
  // Descriptor 2 is now the write end that counts; a spare copy would keep the logger from seeing
  // end of file.
  if (ends[1] >= 0) close(ends[1]);
  if (nowhere >= 0) close(nowhere);
}

}  // namespace launch
