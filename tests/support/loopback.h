// TCP over 127.0.0.1 for the tests, and nowhere else: a port that is free, one that
// is taken, a connection to a port, and a connected pair of ends.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace test_support {

// 127.0.0.1:`port`; port 0 lets bind() choose a free one.
inline sockaddr_in loopbackAddress(uint16_t port = 0) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

// A socket that listens on 127.0.0.1 at a port of the kernel's choosing: a port that
// is taken for as long as the listener lives, and where callers can connect.
struct LoopbackListener {
  int fd = -1;
  uint16_t port = 0;

  LoopbackListener() {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopbackAddress();
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd, 1) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port = ntohs(address.sin_port);
    }
  }
  ~LoopbackListener() {
    if (fd >= 0) close(fd);
  }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  bool listening() const { return port != 0; }
};

// A port on 127.0.0.1 that nothing listens on right now: the kernel's choice, let go
// at once.
inline uint16_t freePort() { return LoopbackListener().port; }

// A connection to 127.0.0.1:`port`, or -1.
inline int connectTo(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = loopbackAddress(port);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Both ends of one TCP connection over 127.0.0.1: `caller` plays the remote caller,
// `door` is the end a line is built on (the line closes it).
struct TcpPair {
  int caller = -1;
  int door = -1;

  TcpPair() {
    const LoopbackListener listener;
    if (!listener.listening()) return;
    caller = connectTo(listener.port);
    if (caller >= 0) door = accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
  }
  ~TcpPair() {
    if (caller >= 0) close(caller);
  }
  TcpPair(const TcpPair&) = delete;
  TcpPair& operator=(const TcpPair&) = delete;

  bool connected() const { return caller >= 0 && door >= 0; }
  void send(const std::string& bytes) const { ::send(caller, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
};

}  // namespace test_support
