// The PC console: the local screen of 80 x 25 cells of (character, attribute), the
// truth that the terminal mirrors and that tests read, with the text window, the
// cursor, the attributes and the display adapter; its calls (setWindow, consoleWrite,
// ...) are in platform.h. Its text output is the door's local-only output: when
// nobody sees the screen it also reaches the host's log (host_report.h). Internal to
// the platform.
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
  bool cursorVisible = true;
  uint32_t generation = 0;  // bumped on every change, for the renderer
};

// The one screen of the machine.
Screen& screen();
// A blank screen in light grey on black, the whole screen as the window, the cursor
// at 1,1, the ANSI driver marked loaded or not.
void resetScreen(bool ansiDriver);
// Moves the rectangle (screen coordinates, inclusive) up one row; the freed bottom
// row becomes blanks in `attribute`.
void scrollUp(int left, int top, int right, int bottom, uint8_t attribute);
// Blanks columns from..to of `row` in `attribute`.
void blankCells(int row, int fromColumn, int toColumn, uint8_t attribute);
// Notes a change of the screen for the renderer.
void screenChanged();
// The screen as the host's terminal shows it.
pc::ScreenView screenView();

// The display adapter fitted: a colour one (detectGraphicsAdapter finds a VGA) or a
// monochrome text one.
void setColourDisplay(bool colour);

}  // namespace platform
