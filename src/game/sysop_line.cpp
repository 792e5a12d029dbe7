/*
 * Rewrites door text byte by byte as UTF-8 before logging it as a warning.
 */
#include "game/sysop_line.h"

#include "common/cp437.h"
#include "platform/platform.h"

std::string shownToTheSysop(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    // Where char is signed, an uncast 0x82 would compare below 0x20 and become "?".
    const auto byte = static_cast<uint8_t>(c);
    if (byte < 0x20 || byte == 0x7F) {
      shown.push_back('?');
    } else {
      cp437::appendUtf8(shown, cp437::cp437ToUnicode(byte));
    }
  }
  return shown;
}

void tellSysop(std::string_view text) { platform::logWarning(shownToTheSysop(text)); }
