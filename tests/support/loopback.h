// What tests of host streams share: a connected loopback TCP pair (127.0.0.1 only)
// and reads from a descriptor bounded in real time.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

namespace test_support {

using namespace std::chrono_literals;

// Host events on loopback take microseconds; this only bounds a test that fails.
inline constexpr auto hostDeadline = 5s;

// Both ends of one TCP connection over 127.0.0.1: `caller` plays the remote caller,
// `door` is the end a line is built on (the line closes it).
struct TcpPair {
  int caller = -1;
  int door = -1;

  TcpPair() {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(listener, 1) == 0 &&
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (connect(caller, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        door = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      }
    }
    close(listener);
  }
  ~TcpPair() {
    if (caller >= 0) close(caller);
  }
  TcpPair(const TcpPair&) = delete;
  TcpPair& operator=(const TcpPair&) = delete;

  bool connected() const { return caller >= 0 && door >= 0; }
  void send(const std::string& bytes) const { ::send(caller, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
};

// Everything that arrives on `fd` until `enough` says so, the peer closes, or the
// deadline passes; `closed` tells whether the peer closed.
inline std::string readUntil(int fd, const std::function<bool(const std::string&)>& enough,
                             bool* closed = nullptr) {
  std::string got;
  const auto end = std::chrono::steady_clock::now() + hostDeadline;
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

inline std::string readCount(int fd, size_t count) {
  return readUntil(fd, [count](const std::string& got) { return got.size() >= count; });
}

// True once the peer of `fd` has closed (EOF), within the deadline; what arrived
// before the end is discarded.
inline bool peerClosed(int fd) {
  bool closed = false;
  readUntil(fd, [](const std::string&) { return false; }, &closed);
  return closed;
}

// What is waiting on `fd` right now, without waiting.
inline std::string takeWaiting(int fd) {
  char buffer[4096];
  const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

}  // namespace test_support
