// Signal handlers. SIGINT, SIGTERM and SIGHUP only note the signal: the platform ends
// the program at its next call so that the exit procedures run and the terminal is
// given back in order. They are installed without SA_RESTART, so that a host call
// waiting when one comes returns (EINTR) and the program ends there. SIGXFSZ is
// ignored: a write past the file-size limit fails (EFBIG, a full disk to DOS) and the
// program takes its error path instead of dying in the middle of a file.
// Everything else here runs inside a handler and uses only async-signal-safe calls
// (tcsetattr, write, sigaction, sigprocmask, raise, alarm, _exit) on data prepared
// before the handler could run.
#include "platform/tty/signal_handlers.h"

#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>

#include "platform/tty/renderer.h"

namespace tty {
namespace {

static_assert(std::atomic<int>::is_always_lock_free, "signal handlers need lock-free atomics");

std::atomic<int> pendingSignal{0};
std::atomic<int> firstEndSignal{0};
std::atomic<bool> watchdogArmed{false};
std::atomic<bool> redrawRequested{false};

// What a handler gives back. Written only while `armed` is false.
std::atomic<bool> armed{false};
int restoreInput = -1;
int restoreOutput = -1;
termios foundModes{};
termios rawModes{};

// Made readable by the handlers that want the program to look soon (eventfd: one
// write from a handler is async-signal-safe and never blocks).
int wakeFd = -1;

void wakeSleeper() {
  if (wakeFd < 0) return;
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(wakeFd, &one, sizeof one);
}

// A program that does not end within this time after a second end signal is ended
// from the handler: the sysop asked twice.
constexpr unsigned watchdogSeconds = 2;

constexpr std::array<int, 3> endSignals = {SIGINT, SIGTERM, SIGHUP};
constexpr std::array<int, 5> crashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void writeAll(int descriptor, const char* bytes, size_t length) {
  while (length > 0) {
    const ssize_t written = write(descriptor, bytes, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes += written;
    length -= static_cast<size_t>(written);
  }
}

void emergencyRestore() {
  if (!armed.load()) return;
  writeAll(restoreOutput, emergencyResetSequence, sizeof emergencyResetSequence - 1);
  tcsetattr(restoreInput, TCSANOW, &foundModes);
}

void retakeTerminal() {
  if (!armed.load()) return;
  tcsetattr(restoreInput, TCSANOW, &rawModes);
  redrawRequested.store(true);
}

void install(int signalNumber, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(signalNumber, &action, nullptr);
}

void unblock(int signalNumber) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signalNumber);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void onWatchdog(int) {
  emergencyRestore();
  _exit(exitCodeForEndSignal(firstEndSignal.load()));
}

void onEndSignal(int signalNumber) {
  const int savedErrno = errno;
  int none = 0;
  pendingSignal.compare_exchange_strong(none, signalNumber);
  int noFirst = 0;
  if (!firstEndSignal.compare_exchange_strong(noFirst, signalNumber) && !watchdogArmed.exchange(true)) {
    install(SIGALRM, onWatchdog, 0);
    alarm(watchdogSeconds);
  }
  wakeSleeper();
  errno = savedErrno;
}

void onCrash(int signalNumber) {
  emergencyRestore();
  // Let the default action (a core dump) follow, as if no handler had been there.
  install(signalNumber, SIG_DFL, 0);
  unblock(signalNumber);
  raise(signalNumber);
}

void onStop(int) {
  const int savedErrno = errno;
  emergencyRestore();
  install(SIGTSTP, SIG_DFL, 0);
  unblock(SIGTSTP);
  raise(SIGTSTP);
  // Continued: the shell may have changed the modes while we were stopped.
  install(SIGTSTP, onStop, SA_RESTART);
  retakeTerminal();
  errno = savedErrno;
}

void onContinue(int) {
  const int savedErrno = errno;
  retakeTerminal();
  wakeSleeper();
  errno = savedErrno;
}

void onResize(int) {
  const int savedErrno = errno;
  redrawRequested.store(true);
  wakeSleeper();
  errno = savedErrno;
}

}  // namespace

// Asked at every platform call, and almost always there is nothing: a plain load
// costs next to nothing where the exchange is a locked bus cycle each time. A signal
// that comes between the two is taken here or at the next call, as one that comes
// just after the exchange always was.
int takePendingSignal() {
  if (pendingSignal.load(std::memory_order_relaxed) == 0) return 0;
  return pendingSignal.exchange(0);
}

int wakeDescriptor() { return wakeFd; }

void takeWakeSignals() {
  if (wakeFd < 0) return;
  uint64_t count = 0;
  [[maybe_unused]] const ssize_t got = read(wakeFd, &count, sizeof count);
}

int exitCodeForEndSignal(int signalNumber) { return signalNumber == SIGHUP ? 0 : 128 + signalNumber; }

void installSignalHandlers() {
  pendingSignal.store(0);
  firstEndSignal.store(0);
  watchdogArmed.store(false);
  if (wakeFd < 0) wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);  // kept for the process
  takeWakeSignals();
  for (int signalNumber : endSignals) install(signalNumber, onEndSignal, 0);
  install(SIGXFSZ, SIG_IGN, 0);
  // SA_NODEFER: the handler re-raises its own signal.
  for (int signalNumber : crashSignals) install(signalNumber, onCrash, SA_NODEFER | SA_RESETHAND);
  install(SIGTSTP, onStop, SA_RESTART);
  install(SIGCONT, onContinue, SA_RESTART);
  install(SIGWINCH, onResize, SA_RESTART);
}

void armEmergencyRestore(int inputDescriptor, int outputDescriptor, const termios& found,
                         const termios& raw) {
  armed.store(false);
  restoreInput = inputDescriptor;
  restoreOutput = outputDescriptor;
  foundModes = found;
  rawModes = raw;
  armed.store(true);
}

void disarmEmergencyRestore() { armed.store(false); }

bool takeRedrawRequest() { return redrawRequested.exchange(false); }

}  // namespace tty
