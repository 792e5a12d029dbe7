// What the host configured as the far side of one COM port (open_line.h opens it).
// Internal to the platform.
#pragma once

#include <cstdint>
#include <string>

namespace lines {

enum class LineKind : uint8_t {
  none,       // nothing attached
  tcpListen,  // listen on host:port, serve the first caller
  fd,         // inherited descriptors: one for both directions, or input and output
  stdio,      // standard input and output
  serial,     // a terminal device through termios
};

struct LineConfig {
  LineKind kind = LineKind::none;
  std::string host;        // tcpListen
  uint16_t port = 0;       // tcpListen
  int inputFd = -1;        // fd
  int outputFd = -1;       // fd (the same as inputFd for a socket)
  std::string device;      // serial
  bool telnet = false;     // telnet protocol on the byte stream
  bool modem = false;      // a virtual Hayes-style modem in front of the line
  bool operator==(const LineConfig&) const = default;
};

}  // namespace lines
