#include "platform/line/modem_watch.h"

#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace lines {
namespace {

// The signal that breaks the thread's wait when the watch stops. Its handler does
// nothing, and is installed without SA_RESTART, so the blocked wait returns EINTR.
int stopSignal() { return SIGRTMIN; }

void onStopSignal(int) {}

void installStopHandler() {
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(stopSignal(), &action, nullptr);
    return true;
  }();
  (void)installed;
}

}  // namespace

int waitWithTiocmiwait(int fd) { return ioctl(fd, TIOCMIWAIT, TIOCM_CD | TIOCM_CTS | TIOCM_DSR | TIOCM_RNG); }

ModemWatch::ModemWatch(int fd, WaitForModemChange wait) : fd_(fd), wait_(wait) {
  changed_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (changed_ < 0) {
    failed_.store(true);
    return;
  }
  installStopHandler();
  // The thread starts with every signal blocked (it inherits this mask) and unblocks
  // only the stop signal: none of the program's signals lands on it.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  thread_ = std::thread([this] { run(); });
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

ModemWatch::~ModemWatch() {
  if (thread_.joinable()) {
    stopping_.store(true);
    // The signal may come just before the thread enters its wait: send it again until
    // the thread has seen that it is to stop.
    while (!ended_.load()) {
      pthread_kill(thread_.native_handle(), stopSignal());
      const timespec pause{0, 1'000'000};
      nanosleep(&pause, nullptr);
    }
    thread_.join();
  }
  if (changed_ >= 0) close(changed_);
}

void ModemWatch::run() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, stopSignal());
  pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
  while (!stopping_.load()) {
    if (wait_(fd_) == 0) {
      tell();
      continue;
    }
    if (errno == EINTR) continue;
    // The device cannot wait for its modem lines: the line asks them at a tick.
    failed_.store(true);
    tell();
    break;
  }
  ended_.store(true);
}

void ModemWatch::tell() {
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(changed_, &one, sizeof one);
}

void ModemWatch::takeChanges() {
  if (changed_ < 0) return;
  uint64_t count = 0;
  [[maybe_unused]] const ssize_t got = read(changed_, &count, sizeof count);
}

}  // namespace lines
