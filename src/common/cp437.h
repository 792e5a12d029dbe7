// Code page 437, the PC's character set, as Unicode: how PC text is shown on a UTF-8
// terminal (the sysop's screen, a caller's client, the question tool), and how typed
// Unicode characters become PC bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace cp437 {

// The glyph the PC's character generator draws for the byte: 0x01-0x1F and 0x7F show
// their pictures (☺, ♪, ⌂, ...), not control functions. Byte 0 and 0xFF are blanks.
char32_t cp437ToUnicode(uint8_t character);

// The PC byte that shows the given character, for 0x20-0x7E and 0x80-0xFF. The
// pictures of the control bytes are not mapped back: a typed ☺ must not become Ctrl-A.
std::optional<uint8_t> unicodeToCp437(char32_t codePoint);

// Appends the UTF-8 form of a code point.
void appendUtf8(std::string& out, char32_t codePoint);

}  // namespace cp437
