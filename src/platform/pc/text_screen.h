// The colour text mode's screen as the display adapter holds it: 25 rows of 80 cells,
// each a code page 437 character and its attribute byte, and the hardware cursor.
// The console writes the cells; the sysop's terminal shows them.
#pragma once

#include <array>
#include <cstdint>

#include "platform/platform.h"

namespace pc {

// Light grey on black: what the BIOS clears the screen to.
inline constexpr uint8_t normalTextAttribute = 0x07;

struct Cell {
  uint8_t character = ' ';  // code page 437
  uint8_t attribute = normalTextAttribute;
};

// cells[row - 1][column - 1]
using TextCells = std::array<std::array<Cell, platform::screenColumns>, platform::screenRows>;

// What the display shows at one moment, without a copy of the cells.
struct ScreenView {
  const TextCells* cells = nullptr;
  int cursorColumn = 1;  // 1-based
  int cursorRow = 1;
  bool cursorVisible = true;
  uint32_t generation = 0;  // changes whenever a cell does
};

}  // namespace pc
