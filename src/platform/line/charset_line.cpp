/*
 * Translates between the door's CP437 bytes and a caller whose terminal speaks UTF-8. Output is
 * expanded byte by byte into the queue inherited from the wrapper and leaves from there. Input is
 * pulled from the line behind until a whole character, a marked one or a result other than good
 * turns up, and a half-received sequence stays in the decoder between reads. The choice by
 * terminal type stands apart from this path and only tells whether the translation is wanted.
 */
#include "platform/line/charset_line.h"

#include <array>
#include <cctype>

#include "common/cp437.h"

namespace lines {
namespace {

constexpr uint8_t deleteCharacter = 0x7F;

bool isControl(uint8_t character) { return character < 0x20 || character == deleteCharacter; }

// What BBS terminals call themselves; compared without regard to case.
constexpr std::array<std::string_view, 10> cp437TerminalTypes = {
    "ansi", "ansi-bbs", "pcansi", "pc-ansi", "syncterm", "cterm", "scoansi", "ibmpc", "ibm-pc", "cp437",
};

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // tolower is defined for unsigned char values and EOF only, so a negative char must be cast
    // first.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace

void appendCallerUtf8(uint8_t character, std::string& out) {
  if (isControl(character)) {
    out.push_back(static_cast<char>(character));
    return;
  }
  cp437::appendUtf8(out, cp437::cp437ToUnicode(character));
}

std::optional<char32_t> Utf8Decoder::take(uint8_t byte) {
  if (byte >= 0x80 && byte < 0xC0) {
    if (continuationsLeft_ == 0) return std::nullopt;  // a stray continuation
    // Each continuation adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    codePoint_ = (codePoint_ << 6) | (byte & 0x3F);
    if (--continuationsLeft_ > 0) return std::nullopt;
    // Checked only once complete: E0 80 AF decodes to 0x2F, below the 0x800 a three-byte form must
    // reach, and is dropped.
    const bool valid = codePoint_ >= lowest_ && codePoint_ <= 0x10FFFF && (codePoint_ < 0xD800 || codePoint_ > 0xDFFF);
    if (!valid) return std::nullopt;
    return codePoint_;
  }
  // Anything else starts afresh; a sequence it cuts short is dropped.
  continuationsLeft_ = 0;
  if (byte < 0x80) return byte;
  if (byte < 0xE0) {
    codePoint_ = byte & 0x1F;
    continuationsLeft_ = 1;
    lowest_ = 0x80;
  } else if (byte < 0xF0) {
    codePoint_ = byte & 0x0F;
    continuationsLeft_ = 2;
    lowest_ = 0x800;
  } else if (byte < 0xF5) {
    codePoint_ = byte & 0x07;
    continuationsLeft_ = 3;
    lowest_ = 0x10000;
  }
  // 0xF5-0xFF begin nothing in UTF-8: dropped.
  return std::nullopt;
}

std::optional<uint8_t> cp437ForTyped(char32_t codePoint) {
  if (codePoint < 0x80) return static_cast<uint8_t>(codePoint);
  return cp437::unicodeToCp437(codePoint);
}

CharsetChoice charsetForTerminalType(std::string_view terminalType) {
  for (std::string_view bbsType : cp437TerminalTypes) {
    if (sameIgnoringCase(terminalType, bbsType)) return CharsetChoice::cp437;
  }
  return CharsetChoice::utf8;
}

size_t CharsetLine::write(std::span<const uint8_t> bytes, uint64_t now) {
  // While earlier bytes are still owed nothing new is taken, which keeps the order and holds
  // toLine_ to one character at most.
  if (!passOn(now)) return 0;
  size_t taken = 0;
  for (uint8_t byte : bytes) {
    appendCallerUtf8(byte, toLine_);
    // Counted even if the line then refuses it: the byte is already in toLine_, and offered again
    // it would go out twice.
    ++taken;
    if (!passOn(now)) break;
  }
  return taken;
}

ReadResult CharsetLine::read(Received& received, uint64_t now) {
  for (;;) {
    Received raw;
    const ReadResult result = line_->read(raw, now);
    if (result != ReadResult::good) return result;
    if (raw.marks != 0) {
      // A break or a character received in error is the line's news, not text.
      decoder_ = Utf8Decoder{};
      // The fresh decoder keeps a sequence cut by the mark from joining the bytes after it.
      received = raw;
      return ReadResult::good;
    }
    const std::optional<char32_t> codePoint = decoder_.take(raw.byte);
    if (!codePoint) continue;
    const std::optional<uint8_t> character = cp437ForTyped(*codePoint);
    if (!character) continue;  // no CP437 form: dropped
    received = Received{.byte = *character, .marks = 0};
    return ReadResult::good;
  }
}

}  // namespace lines
