// Reads from a descriptor bounded in real time: what arrives until a condition holds,
// a text has come or the peer has closed, for tests that talk to a line, a socket or
// a program they started.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace test_support {

using namespace std::chrono_literals;

// Host events on loopback take microseconds; this only bounds a test that fails.
inline constexpr std::chrono::milliseconds hostDeadline = 5s;

// Says, from all that has arrived so far, whether it is enough.
using Enough = std::function<bool(const std::string&)>;

// Everything that arrives on `fd` until `enough` says so, the peer closes, or the
// deadline passes; `closed` tells whether the peer closed.
inline std::string readUntil(int fd, const Enough& enough, bool* closed = nullptr,
                             std::chrono::milliseconds deadline = hostDeadline) {
  std::string got;
  const auto end = std::chrono::steady_clock::now() + deadline;
  if (closed != nullptr) *closed = false;
  while (!enough(got) && std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) {
      if (closed != nullptr) *closed = true;
      break;
    }
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

// Everything that arrives on `fd` up to and including `text` (or to the peer's end or
// the deadline).
inline std::string readUntilText(int fd, std::string_view text, std::chrono::milliseconds deadline = hostDeadline) {
  return readUntil(fd, [&](const std::string& got) { return got.find(text) != std::string::npos; }, nullptr,
                   deadline);
}

// Everything that arrives on `fd` until the peer closes (or the deadline passes).
inline std::string readToEnd(int fd, bool* closed = nullptr, std::chrono::milliseconds deadline = hostDeadline) {
  return readUntil(fd, [](const std::string&) { return false; }, closed, deadline);
}

inline std::string readCount(int fd, size_t count) {
  return readUntil(fd, [count](const std::string& got) { return got.size() >= count; });
}

// True once the peer of `fd` has closed (EOF), within the deadline; what arrived
// before the end is discarded.
inline bool peerClosed(int fd) {
  bool closed = false;
  readToEnd(fd, &closed);
  return closed;
}

// What is waiting on socket `fd` right now, without waiting.
inline std::string takeWaiting(int fd) {
  char buffer[4096];
  const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

}  // namespace test_support
