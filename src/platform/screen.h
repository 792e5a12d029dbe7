// The local screen: 80 x 25 cells of (character, attribute), the truth that the
// terminal renderer mirrors and that tests read. Internal to the platform.
#pragma once

#include <cstdint>

#include "platform/pc/text_screen.h"
#include "platform/platform.h"

namespace platform {

using pc::Cell;

struct Screen {
  pc::TextCells cells{};
  // The text window, 1-based inclusive, in screen coordinates.
  int windowLeft = 1, windowTop = 1, windowRight = screenColumns, windowBottom = screenRows;
  // Cursor in screen coordinates.
  int cursorColumn = 1, cursorRow = 1;
  uint8_t attribute = pc::normalTextAttribute;        // the console's current text attribute
  uint8_t normalAttribute = pc::normalTextAttribute;  // taken at start-up
  uint8_t ansiAttribute = pc::normalTextAttribute;    // the ANSI console driver's own colours
  bool ansiDriver = true;
  bool breakCheck = true;
  bool cursorVisible = true;
  uint32_t generation = 0;         // bumped on every change, for the renderer
};

// The one screen of the machine.
Screen& screen();

}  // namespace platform
