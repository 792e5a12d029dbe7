// Coloured text for the caller (ANSI) and the local screen.
#pragma once

#include <cstdint>

#include "common/counted_string.h"

// The colour of a text: the ANSI colour the caller gets and the local foreground.
// A code of 8 or more writes the text as it is.
using ColourCode = uint8_t;

namespace colour {
inline constexpr ColourCode plain = 0;  // no colour sequence, light grey locally
inline constexpr ColourCode blue = 1;
inline constexpr ColourCode green = 2;
inline constexpr ColourCode cyan = 3;
inline constexpr ColourCode red = 4;
inline constexpr ColourCode magenta = 5;
inline constexpr ColourCode yellow = 6;
inline constexpr ColourCode white = 7;
}  // namespace colour

// The blink flag's two values. A blinking text blinks on the local screen only.
inline constexpr bool blinkOn = true;
inline constexpr bool blinkOff = false;

void writeColour(const CountedString& text, ColourCode colour, bool blink);
// The text with CR LF appended, cut to 255 characters.
void writeColourLine(const CountedString& text, ColourCode colour, bool blink);
