// The configured line of each kind, as QUANDREL_COMn and its options name it: what
// the tests open, check or expect a setting to parse to.
#pragma once

#include <cstdint>
#include <string>

#include "platform/line/line_config.h"

namespace test_support {

// A line of `kind` with the options every kind takes; its address is the caller's to add.
inline lines::LineConfig lineOf(lines::LineKind kind, bool telnet, lines::ModemChoice modem,
                                lines::CharsetChoice charset) {
  lines::LineConfig wanted;
  wanted.kind = kind;
  wanted.telnet = telnet;
  wanted.modem = modem;
  wanted.charset = charset;
  return wanted;
}

// tcp-listen:HOST:PORT
inline lines::LineConfig tcpListenLine(const std::string& host, uint16_t port, bool telnet = false,
                                       lines::ModemChoice modem = lines::ModemChoice::byLine,
                                       lines::CharsetChoice charset = lines::CharsetChoice::byLine) {
  lines::LineConfig wanted = lineOf(lines::LineKind::tcpListen, telnet, modem, charset);
  wanted.host = host;
  wanted.port = port;
  return wanted;
}

// fd:N (input and output the same) or fd:IN:OUT
inline lines::LineConfig fdLine(int input, int output, bool telnet = false,
                                lines::ModemChoice modem = lines::ModemChoice::byLine,
                                lines::CharsetChoice charset = lines::CharsetChoice::byLine) {
  lines::LineConfig wanted = lineOf(lines::LineKind::fd, telnet, modem, charset);
  wanted.inputFd = input;
  wanted.outputFd = output;
  return wanted;
}

// stdio
inline lines::LineConfig stdioLine() {
  return lineOf(lines::LineKind::stdio, false, lines::ModemChoice::byLine, lines::CharsetChoice::byLine);
}

// serial:DEVICE (telnet is no option of a serial line)
inline lines::LineConfig serialLine(const std::string& device, lines::ModemChoice modem = lines::ModemChoice::byLine,
                                    lines::CharsetChoice charset = lines::CharsetChoice::byLine) {
  lines::LineConfig wanted = lineOf(lines::LineKind::serial, false, modem, charset);
  wanted.device = device;
  return wanted;
}

// `wanted` with a WebSocket on it, and the origins let in.
inline lines::LineConfig withWebSocket(lines::LineConfig wanted,
                                       lines::WebSocketChoice websocket = lines::WebSocketChoice::handshake,
                                       std::vector<std::string> origins = {}) {
  wanted.websocket = websocket;
  wanted.origins = std::move(origins);
  return wanted;
}

}  // namespace test_support
