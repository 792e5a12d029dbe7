// Coloured text for the caller (ANSI) and the local screen.
#pragma once

#include <cstdint>

#include "common/counted_string.h"

// 0 plain, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 yellow, 7 white.
using ColourCode = uint8_t;

void writeColour(const CountedString& text, ColourCode colour, bool blink);
// The text with CR LF appended, cut to 255 characters.
void writeColourLine(const CountedString& text, ColourCode colour, bool blink);
