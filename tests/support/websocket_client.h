// A WebSocket client for the tests, written from RFC 6455 apart from the line it
// talks to: the opening request, frames as a client sends them (masked unless a test
// wants otherwise), and the server's frames taken apart again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/timed_reads.h"

namespace test_support {

// The opcodes of RFC 6455 5.2.
inline constexpr uint8_t wsContinuation = 0x0;
inline constexpr uint8_t wsText = 0x1;
inline constexpr uint8_t wsBinary = 0x2;
inline constexpr uint8_t wsClose = 0x8;
inline constexpr uint8_t wsPing = 0x9;
inline constexpr uint8_t wsPong = 0xA;

// The example key of RFC 6455 1.3 and the accept it gets.
inline constexpr std::string_view wsSampleKey = "dGhlIHNhbXBsZSBub25jZQ==";
inline constexpr std::string_view wsSampleAccept = "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=";

// A browser's opening request for `host`, with `extra` header lines (each ending in
// CRLF) after the usual ones.
inline std::string upgradeRequest(std::string_view host = "127.0.0.1", std::string_view extra = {}) {
  return "GET / HTTP/1.1\r\nHost: " + std::string(host) +
         "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Key: " + std::string(wsSampleKey) + "\r\nSec-WebSocket-Version: 13\r\n" +
         std::string(extra) + "\r\n";
}

// One frame as a client sends it.
inline std::string clientFrame(uint8_t opcode, std::string_view payload, bool fin = true, bool masked = true) {
  std::string frame;
  frame.push_back(static_cast<char>((fin ? 0x80 : 0x00) | opcode));
  const uint8_t maskBit = masked ? 0x80 : 0x00;
  if (payload.size() < 126) {
    frame.push_back(static_cast<char>(maskBit | payload.size()));
  } else if (payload.size() < 65536) {
    frame.push_back(static_cast<char>(maskBit | 126));
    frame.push_back(static_cast<char>(payload.size() >> 8));
    frame.push_back(static_cast<char>(payload.size() & 0xFF));
  } else {
    frame.push_back(static_cast<char>(maskBit | 127));
    for (int shift = 56; shift >= 0; shift -= 8) frame.push_back(static_cast<char>((payload.size() >> shift) & 0xFF));
  }
  const char mask[4] = {0x12, 0x34, 0x56, 0x78};
  if (masked) frame.append(mask, 4);
  for (size_t i = 0; i < payload.size(); ++i) frame.push_back(masked ? static_cast<char>(payload[i] ^ mask[i % 4]) : payload[i]);
  return frame;
}

// A close frame from the client with a status.
inline std::string clientClose(uint16_t status) {
  const char payload[2] = {static_cast<char>(status >> 8), static_cast<char>(status & 0xFF)};
  return clientFrame(wsClose, std::string_view(payload, 2));
}

struct ServerFrame {
  bool fin = true;
  bool masked = false;
  uint8_t opcode = 0;
  std::string payload;
  // A close frame's status, 0 when it has none or is no close.
  uint16_t closeStatus() const {
    if (opcode != wsClose || payload.size() < 2) return 0;
    return static_cast<uint16_t>((static_cast<uint8_t>(payload[0]) << 8) | static_cast<uint8_t>(payload[1]));
  }
};

// Takes the whole frames at the front of `bytes` off it.
inline std::vector<ServerFrame> takeFrames(std::string& bytes) {
  std::vector<ServerFrame> frames;
  for (;;) {
    if (bytes.size() < 2) return frames;
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
    ServerFrame frame;
    frame.fin = (byte(0) & 0x80) != 0;
    frame.opcode = byte(0) & 0x0F;
    frame.masked = (byte(1) & 0x80) != 0;
    uint64_t length = byte(1) & 0x7F;
    size_t at = 2;
    if (length == 126 || length == 127) {
      const size_t lengthBytes = length == 126 ? 2 : 8;
      if (bytes.size() < at + lengthBytes) return frames;
      length = 0;
      for (size_t i = 0; i < lengthBytes; ++i) length = (length << 8) | byte(at + i);
      at += lengthBytes;
    }
    const size_t maskAt = at;
    if (frame.masked) at += 4;
    if (bytes.size() < at + length) return frames;
    frame.payload = bytes.substr(at, length);
    if (frame.masked) {
      for (size_t i = 0; i < frame.payload.size(); ++i) frame.payload[i] ^= bytes[maskAt + i % 4];
    }
    bytes.erase(0, at + length);
    frames.push_back(std::move(frame));
  }
}

// The data frames' payload in `frames`, in order.
inline std::string payloadOf(const std::vector<ServerFrame>& frames) {
  std::string payload;
  for (const ServerFrame& frame : frames) {
    if (frame.opcode == wsBinary || frame.opcode == wsText || frame.opcode == wsContinuation) payload += frame.payload;
  }
  return payload;
}

// The status of the first close among `frames`; -1 when none came.
inline int closeStatusOf(const std::vector<ServerFrame>& frames) {
  for (const ServerFrame& frame : frames) {
    if (frame.opcode == wsClose) return frame.closeStatus();
  }
  return -1;
}

// The client's side of a connection whose handshake is done: reads frames, bounded
// in time like every read of the tests.
struct WebSocketReader {
  int fd = -1;
  std::string unparsed;
  std::vector<ServerFrame> frames;  // all that came so far
  bool closed = false;              // the server ended the connection

  // Reads until the data that came holds `text`, a close came, or the deadline.
  std::string payloadUntil(std::string_view text, std::chrono::milliseconds deadline = hostDeadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (payloadOf(frames).find(text) == std::string::npos && closeStatusOf(frames) < 0 && !closed &&
           std::chrono::steady_clock::now() < end) {
      readSome();
    }
    return payloadOf(frames);
  }
  // Reads until a frame of `opcode` came, the connection ended, or the deadline.
  bool frameCame(uint8_t opcode, std::chrono::milliseconds deadline = hostDeadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
      for (const ServerFrame& frame : frames) {
        if (frame.opcode == opcode) return true;
      }
      if (closed || std::chrono::steady_clock::now() >= end) return false;
      readSome();
    }
  }
  // Reads until the server ends the connection (or the deadline).
  bool untilClosed(std::chrono::milliseconds deadline = hostDeadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!closed && std::chrono::steady_clock::now() < end) readSome();
    return closed;
  }
  // Takes the frames already here (the handshake's read may have brought some), then
  // what arrives within a short poll.
  void readSome() {
    for (ServerFrame& frame : takeFrames(unparsed)) frames.push_back(std::move(frame));
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) return;
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) {
      closed = true;
      return;
    }
    unparsed.append(buffer, static_cast<size_t>(n));
    for (ServerFrame& frame : takeFrames(unparsed)) frames.push_back(std::move(frame));
  }
};

// Reads the server's answer to an opening request: its head, up to the blank line.
inline std::string readResponseHead(int fd, std::string& after) {
  std::string got = readUntilText(fd, "\r\n\r\n");
  const size_t end = got.find("\r\n\r\n");
  if (end == std::string::npos) return got;
  after = got.substr(end + 4);
  return got.substr(0, end + 4);
}

}  // namespace test_support
