// Coloured text: an ANSI colour sequence and a reset around the text for a caller who
// takes colour, and the matching attribute on the local console in every case.
#include "door_io/colour_writer.h"

#include <array>
#include <string_view>

#include "door_io/dual_output.h"
#include "door_state/caller_record.h"
#include "platform/platform.h"

namespace {

// Every sequence selects the bright form of its colour on black, 10 characters each.
constexpr std::array<std::string_view, 7> ansiColours = {
    "\x1b[34;40;1m", "\x1b[32;40;1m", "\x1b[36;40;1m", "\x1b[31;40;1m",
    "\x1b[35;40;1m", "\x1b[33;40;1m", "\x1b[37;40;1m",
};
constexpr std::string_view resetSequence = "\x1b[00;40m";

// Locally blue to magenta use their dark forms, yellow and white the bright ones.
constexpr std::array<uint8_t, 7> localForeground = {
    platform::pcColour::blue, platform::pcColour::green,   platform::pcColour::cyan,
    platform::pcColour::red,  platform::pcColour::magenta, platform::pcColour::yellow,
    platform::pcColour::white,
};

}  // namespace

void writeColour(const CountedString& text, ColourCode colour, bool blink) {
  // The console's colour calls keep what the writer keeps: a new foreground keeps the
  // background and clears blink, a new background keeps foreground and blink.
  if (!callerRecord.ansiColour || colour == colour::plain) {
    platform::setTextColour(platform::pcColour::lightGrey);
    writeText(text);
    return;
  }
  platform::setTextBackground(platform::pcColour::black);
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
  const uint8_t foreground = localForeground[colour - 1];
  platform::setTextColour(blink ? static_cast<uint8_t>(foreground | platform::attributeBlink) : foreground);
  writeText(output);
}

void writeColourLine(const CountedString& text, ColourCode colour, bool blink) {
  writeColour(joined(text, "\r\n"), colour, blink);
}
