#include "bridge/door_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "bridge/door_environment.h"

namespace launch {
namespace {

// The signals a board or a sysop sends to end or steer a door.
constexpr int passedSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2};

std::vector<char*> pointers(const std::vector<std::string>& texts) {
  std::vector<char*> list;
  for (const std::string& text : texts) list.push_back(const_cast<char*>(text.c_str()));
  list.push_back(nullptr);
  return list;
}

int exitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// Waits for the door's end, sending it the signals that arrive meanwhile. Every
// signal waited for is blocked, so the wait sleeps in sigwaitinfo.
int waitForDoor(pid_t door, const sigset_t& waited) {
  const bool sessionLeader = getsid(0) == getpid();
  for (;;) {
    siginfo_t info{};
    const int signal = sigwaitinfo(&waited, &info);
    if (signal < 0) continue;  // EINTR: a signal we do not wait for, handled elsewhere
    if (signal == SIGCHLD) {
      int status = 0;
      const pid_t ended = waitpid(door, &status, WNOHANG);
      if (ended == door) return exitCodeOf(status);
      if (ended < 0 && errno == ECHILD) return -1;
      continue;
    }
    if (forwardsSignal(signal, info.si_code == SI_KERNEL, sessionLeader)) kill(door, signal);
  }
}

}  // namespace

int runDoor(const DoorLaunch& launch, std::string& error) {
  sigset_t waited;
  sigemptyset(&waited);
  for (int signal : passedSignals) sigaddset(&waited, signal);
  sigaddset(&waited, SIGCHLD);
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &waited, &previous);
  // A board may run us with SIGCHLD ignored, which would reap the door unseen.
  struct sigaction childDefault {};
  childDefault.sa_handler = SIG_DFL;
  sigaction(SIGCHLD, &childDefault, nullptr);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  posix_spawnattr_setsigmask(&attributes, &previous);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, launch.directory.c_str());

  std::vector<std::string> argumentTexts{launch.program};
  argumentTexts.insert(argumentTexts.end(), launch.arguments.begin(), launch.arguments.end());
  std::vector<char*> argv = pointers(argumentTexts);
  std::vector<char*> envp = pointers(launch.environment);
  pid_t door = -1;
  const int spawned = posix_spawn(&door, launch.program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);

  int exitCode = -1;
  if (spawned != 0) {
    error = launch.program + " in " + launch.directory + ": cannot start the door: " + std::strerror(spawned);
  } else {
    exitCode = waitForDoor(door, waited);
    if (exitCode < 0) error = launch.program + ": the door's end could not be told";
  }
  // NOTE: the signals stay blocked: one that comes after the door's end must not end
  // quandrel-run before it has cleared the node directory away.
  return exitCode;
}

}  // namespace launch
