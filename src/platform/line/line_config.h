// What the host configured as the far side of one COM port (open_line.h opens it).
// Internal to the platform.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lines {

enum class LineKind : uint8_t {
  none,       // nothing attached
  tcpListen,  // listen on host:port, serve the first caller
  fd,         // inherited descriptors: one for both directions, or input and output
  stdio,      // standard input and output
  serial,     // a terminal device through termios
};

// The character set of the caller's terminal. The door speaks code page 437; a
// UTF-8 terminal gets its output as UTF-8 and has its input taken back to CP437.
enum class CharsetChoice : uint8_t {
  byLine,  // not set: askClient on telnet lines, cp437 on the others
  cp437,
  utf8,
  askClient,  // telnet TERMINAL-TYPE decides (telnet lines only)
};

// Whether a virtual modem sits between the UART and the line.
enum class ModemChoice : uint8_t {
  byLine,  // not set: on for a line on a socket, where no real modem can be
  on,
  off,
};

// A WebSocket on a socket line (websocket_line.h).
enum class WebSocketChoice : uint8_t {
  off,
  handshake,  // the line answers the opening handshake itself
  open,       // whoever started the door answered it: frames from the first byte on
};

struct LineConfig {
  LineKind kind = LineKind::none;
  std::string host;        // tcpListen
  uint16_t port = 0;       // tcpListen
  int inputFd = -1;        // fd
  int outputFd = -1;       // fd (the same as inputFd for a socket)
  std::string device;      // serial
  bool telnet = false;     // telnet protocol on the byte stream (inside the WebSocket's frames with one)
  WebSocketChoice websocket = WebSocketChoice::off;
  std::vector<std::string> origins;  // the pages let in to a WebSocket (websocket_handshake.h)
  ModemChoice modem = ModemChoice::byLine;
  CharsetChoice charset = CharsetChoice::byLine;
  bool operator==(const LineConfig&) const = default;
};

}  // namespace lines
