// Coloured text: an ANSI colour sequence and a reset around the text for a caller who
// takes colour, and the matching attribute on the local console in every case.
#include "door_io/colour_writer.h"

#include <array>
#include <string_view>

#include "door_io/dual_output.h"
#include "platform/platform.h"
#include "run/caller_record.h"

namespace {

// Every sequence selects the bright form of its colour on black, 10 characters each.
constexpr std::array<std::string_view, 7> ansiColours = {
    "\x1b[34;40;1m", "\x1b[32;40;1m", "\x1b[36;40;1m", "\x1b[31;40;1m",
    "\x1b[35;40;1m", "\x1b[33;40;1m", "\x1b[37;40;1m",
};
constexpr std::string_view resetSequence = "\x1b[00;40m";

// Locally blue to magenta use their dark forms, yellow and white the bright ones.
constexpr std::array<uint8_t, 7> localForeground = {1, 2, 3, 4, 5, 14, 15};

constexpr uint8_t backgroundBits = 0x70;

void setForeground(uint8_t foreground) {
  platform::setTextAttribute(static_cast<uint8_t>((platform::textAttribute() & backgroundBits) | foreground));
}

void setForegroundBlinking(uint8_t foreground) {
  platform::setTextAttribute(static_cast<uint8_t>((platform::textAttribute() & backgroundBits) |
                                                  foreground | platform::attributeBlink));
}

void setBackgroundBlack() {
  platform::setTextAttribute(static_cast<uint8_t>(platform::textAttribute() & 0x8F));
}

}  // namespace

void writeColour(const CountedString& text, ColourCode colour, bool blink) {
  if (!callerRecord.ansiColour || colour == 0) {
    setForeground(7);
    writeText(text);
    return;
  }
  setBackgroundBlack();
  if (colour > ansiColours.size()) {
    writeText(text);
    return;
  }
  // NOTE: blinking is shown on the local screen only; the caller's terminal gets the
  // same colour sequence whether the text blinks or not, since many terminals show a
  // blink sequence as bold, reverse or not at all.
  CountedString output(ansiColours[colour - 1]);
  output.append(text.view());
  output.append(resetSequence);
  setForeground(localForeground[colour - 1]);
  if (blink) setForegroundBlinking(localForeground[colour - 1]);
  writeText(output);
}

void writeColourLine(const CountedString& text, ColourCode colour, bool blink) {
  writeColour(joined(text, "\r\n"), colour, blink);
}
