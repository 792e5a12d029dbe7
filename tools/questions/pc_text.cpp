#include "questions/pc_text.h"

#include <utf8proc.h>

#include <cstdint>
#include <cstdio>
#include <optional>

#include "common/cp437.h"

namespace {

constexpr char32_t byteOrderMark = 0xFEFF;

std::string codePointName(char32_t codePoint) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(codePoint));
  return name;
}

// The control byte whose picture the PC draws as this character (☺ for 0x01): the
// table maps those back to nothing, since a text holding one would send a control.
std::optional<uint8_t> controlPictured(char32_t codePoint) {
  constexpr uint8_t del = 0x7F;
  for (uint8_t byte = 0x01; byte < 0x20; ++byte) {
    if (cp437::cp437ToUnicode(byte) == codePoint) return byte;
  }
  if (cp437::cp437ToUnicode(del) == codePoint) return del;
  return std::nullopt;
}

std::string noFormMessage(std::string_view typed, char32_t codePoint) {
  const std::string shown = "\"" + std::string(typed) + "\" (" + codePointName(codePoint) + ")";
  if (const auto control = controlPictured(codePoint)) {
    return shown + " is the PC's picture of the control byte " + byteName(*control) +
           ", which texts cannot hold";
  }
  return shown + " has no form in code page 437, the door's character set";
}

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

std::string pcTextOfLine(std::string_view utf8, std::size_t line, std::vector<Fault>& faults) {
  std::string pc;
  pc.reserve(utf8.size());
  std::size_t column = 1;
  std::size_t at = 0;
  auto fault = [&](std::string message) {
    faults.push_back({.line = line, .message = std::move(message), .column = column});
  };
  while (at < utf8.size()) {
    utf8proc_int32_t decoded = -1;
    const utf8proc_ssize_t length =
        utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(utf8.data() + at),
                         static_cast<utf8proc_ssize_t>(utf8.size() - at), &decoded);
    if (length <= 0) {
      // One fault for the broken character: its lead byte and any continuation bytes
      // that follow it (a cut or overlong sequence) take one column.
      fault("byte " + byteName(static_cast<unsigned char>(utf8[at])) +
            " is not UTF-8; save the text as UTF-8");
      ++at;
      while (at < utf8.size() && isContinuation(static_cast<unsigned char>(utf8[at]))) ++at;
      pc += '?';
      ++column;
      continue;
    }
    const auto codePoint = static_cast<char32_t>(decoded);
    const std::string_view typed = utf8.substr(at, static_cast<std::size_t>(length));
    at += static_cast<std::size_t>(length);
    if (codePoint < 0x80) {
      pc += static_cast<char>(codePoint);
    } else if (const auto byte = cp437::unicodeToCp437(codePoint)) {
      pc += static_cast<char>(*byte);
    } else if (codePoint == byteOrderMark && line == 1 && column == 1) {
      // Some editors write it to mark UTF-8; it is no character of the text.
      fault("the text starts with a byte order mark (U+FEFF); save it as UTF-8 without one");
      continue;  // left out, so the first line still reads as a question
    } else {
      fault(noFormMessage(typed, codePoint));
      pc += '?';
    }
    ++column;
  }
  return pc;
}

std::string utf8OfPcText(std::string_view pcText) {
  std::string utf8;
  utf8.reserve(pcText.size());
  for (const char c : pcText) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte < 0x80) {
      utf8 += c;
    } else {
      cp437::appendUtf8(utf8, cp437::cp437ToUnicode(byte));
    }
  }
  return utf8;
}
