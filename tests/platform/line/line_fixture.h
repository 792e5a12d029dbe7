// What the line tests share: a connected loopback TCP pair (127.0.0.1 only), waits
// bounded in real time that service the machine while they wait, and a COM1 UART
// wired to a line under test.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/calls/call_step.h"
#include "platform/calls/clock.h"
#include "platform/line/line.h"
#include "platform/pc/pc_fixture.h"

namespace line_test {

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

// Services the machine, as idle() does, until `done` or the deadline.
inline bool serviceUntil(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + hostDeadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    platform::serviceLines();
    poll(nullptr, 0, 1);
  }
  return true;
}

// COM1 as a 16550A wired to `line`: 8N1, MCR as given (DTR, RTS and OUT2 on).
inline void wireCom1(std::shared_ptr<lines::Line> line, uint8_t modemControl = 0x0B) {
  using namespace pc_test;
  pc::attachLine(1, std::move(line));
  pc::setUartType(1, pc::UartType::uart16550A);
  platform::outPort(com1 + lcr, 0x03);
  platform::outPort(com1 + mcr, modemControl);
}

// Received bytes the UART holds, taken through RBR while LSR shows data ready, until
// `count` have come (servicing meanwhile).
inline std::string receiveThroughUart(size_t count) {
  using namespace pc_test;
  std::string got;
  serviceUntil([&] {
    while (platform::inPort(com1 + lsr) & 0x01) got.push_back(static_cast<char>(platform::inPort(com1 + rbr)));
    return got.size() >= count;
  });
  return got;
}

// Sends bytes through THR, each once the transmitter has room.
inline void transmitThroughUart(const std::string& bytes) {
  using namespace pc_test;
  for (char c : bytes) {
    serviceUntil([] { return (platform::inPort(com1 + lsr) & 0x20) != 0; });
    platform::outPort(com1 + thr, static_cast<uint8_t>(c));
  }
  platform::serviceLines();  // the gathered bytes go out at the service step
}

}  // namespace line_test
