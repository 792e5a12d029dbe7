// Watches a terminal device's modem inputs (DCD, CTS, DSR, RI) without polling them:
// the kernel tells a thread blocked in TIOCMIWAIT of every change, and the thread
// makes an eventfd readable, which a waiting program sleeps on beside the device's
// own descriptor. Only where the device cannot wait that way (a pseudo-terminal, some
// USB adapters) does watching() turn false: the line must then ask the modem lines
// again at a tick. Internal to the platform.
#pragma once

#include <atomic>
#include <thread>

namespace lines {

// Blocks until one of the modem inputs of `fd` changes: 0 then, or -1 with errno
// (EINTR when the watch is being stopped, anything else when the device cannot wait).
using WaitForModemChange = int (*)(int fd);
// The kernel's wait: ioctl TIOCMIWAIT on DCD, CTS, DSR and RI.
int waitWithTiocmiwait(int fd);

class ModemWatch {
 public:
  // Starts watching `fd` (kept open by its owner for the watch's life). The thread
  // blocks every signal but the one that stops it, so that the program's signals go
  // to the program.
  explicit ModemWatch(int fd, WaitForModemChange wait = waitWithTiocmiwait);
  ~ModemWatch();  // stops the thread and waits for it
  ModemWatch(const ModemWatch&) = delete;
  ModemWatch& operator=(const ModemWatch&) = delete;

  // Readable after a change (or once the watch has given up); -1 when no eventfd
  // could be made, in which case watching() is false from the start.
  int descriptor() const { return changed_; }
  // Makes the descriptor quiet again.
  void takeChanges();
  bool watching() const { return !failed_.load(); }

 private:
  void run();
  void tell();

  int fd_;
  WaitForModemChange wait_;
  int changed_ = -1;
  std::atomic<bool> failed_{false};
  std::atomic<bool> stopping_{false};
  std::atomic<bool> ended_{false};
  std::thread thread_;
};

}  // namespace lines
