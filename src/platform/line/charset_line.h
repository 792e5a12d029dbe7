// A caller whose terminal speaks UTF-8, between the UART and its line. The door
// writes code page 437: each byte goes out as the UTF-8 form of its CP437 character,
// except the control bytes 0x00-0x1F and 0x7F, which stay as they are so that ANSI
// sequences, line ends and the bell still work. What the caller types comes back as
// CP437: control bytes as they are, characters that CP437 has as its byte, the rest
// (and broken UTF-8) dropped. The local screen is not touched by any of it.
// Internal to the platform.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/line/line.h"
#include "platform/line/line_config.h"
#include "platform/line/line_wrapper.h"

namespace lines {

// The UTF-8 the caller's terminal gets for one byte of the door's output.
void appendCallerUtf8(uint8_t character, std::string& out);

// Decodes UTF-8 a byte at a time; a character may come split over many reads.
class Utf8Decoder {
 public:
  // The code point that `byte` completes, if it completes one. A byte that breaks a
  // sequence drops the broken character; the byte then counts on its own.
  std::optional<char32_t> take(uint8_t byte);

 private:
  char32_t codePoint_ = 0;
  int continuationsLeft_ = 0;
  char32_t lowest_ = 0;  // below this the sequence was overlong
};

// The CP437 byte for a character typed on a UTF-8 terminal, if CP437 has one.
std::optional<uint8_t> cp437ForTyped(char32_t codePoint);

// The character set a telnet client's terminal type stands for: the types BBS
// terminals report (ansi, ansi-bbs, pcansi, syncterm, ...) speak CP437, the rest
// (xterm, vt100, linux, screen, tmux, ...) UTF-8.
CharsetChoice charsetForTerminalType(std::string_view terminalType);

class CharsetLine final : public LineWrapper {
 public:
  explicit CharsetLine(std::shared_ptr<Line> line) : LineWrapper(std::move(line)) {}

  size_t write(std::span<const uint8_t> bytes, uint64_t now) override;
  ReadResult read(Received& received, uint64_t now) override;
  bool speaksUtf8() const override { return true; }

 private:
  Utf8Decoder decoder_;
};

}  // namespace lines
