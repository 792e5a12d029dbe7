#include "bridge/door_name.h"

#include <cstdint>
#include <optional>

#include "common/cp437.h"
#include "bridge/board_text.h"

namespace board {
namespace {

// The code point of the UTF-8 sequence at `at` and its length; nothing when the bytes
// there are no well-formed multi-byte sequence.
std::optional<char32_t> utf8At(std::string_view text, std::size_t at, std::size_t& length) {
  const auto byte = [&](std::size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(at);
  char32_t point = 0;
  char32_t lowest = 0;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2, point = lead & 0x1f, lowest = 0x80;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3, point = lead & 0x0f, lowest = 0x800;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4, point = lead & 0x07, lowest = 0x10000;
  } else {
    return std::nullopt;
  }
  if (at + length > text.size()) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xc0) != 0x80) return std::nullopt;
    point = (point << 6) | (byte(at + i) & 0x3f);
  }
  if (point < lowest || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff)) return std::nullopt;
  return point;
}

// Whether the text is UTF-8 with at least one multi-byte sequence: only then are its
// high bytes letters to convert rather than PC text already.
bool isUtf8Text(std::string_view text) {
  bool multiByte = false;
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<uint8_t>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    if (!utf8At(text, i, length)) return false;
    multiByte = true;
    i += length;
  }
  return multiByte;
}

bool isControl(uint8_t byte) { return byte < 0x20 || byte == 0x7f; }

}  // namespace

std::string doorName(std::string_view boardName) {
  const bool utf8 = isUtf8Text(boardName);
  std::string name;
  for (std::size_t i = 0; i < boardName.size();) {
    const uint8_t byte = static_cast<uint8_t>(boardName[i]);
    std::size_t length = 1;
    if (utf8 && byte >= 0x80) {
      const char32_t point = *utf8At(boardName, i, length);
      name += static_cast<char>(cp437::unicodeToCp437(point).value_or('?'));
    } else if (!isControl(byte)) {
      name += static_cast<char>(byte);
    }
    i += length;
  }
  name = std::string(trimBlanks(name));
  if (name.size() > doorNameCapacity) name.resize(doorNameCapacity);
  return name;
}

}  // namespace board
