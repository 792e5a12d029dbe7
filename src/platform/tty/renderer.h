// The renderer: what to send a terminal so that it shows the cell screen. Pure
// functions over frames, so that the bytes can be checked without a terminal.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/pc/text_screen.h"

namespace tty {

// What the screen looks like at one moment: its cells and its cursor.
struct Frame {
  pc::TextCells cells{};
  int cursorColumn = 1, cursorRow = 1;
  bool cursorVisible = true;
};

Frame frameOf(const pc::ScreenView& screen);

// How the terminal shows the bright foregrounds 8-15: the aixterm colours 90-97 where
// terminfo promises 16 colours, else bold with the colours 30-37 (the Linux console,
// plain vt100-likes).
enum class BrightColours { aixterm, bold };

struct TerminalSize {
  int rows = platform::screenRows;
  int columns = platform::screenColumns;
};

// The line said on standard error when a terminal of `size` cannot show the whole
// screen (its bottom row is the sysop's status line), ending in a newline; empty when
// it can.
std::string tooSmallWarning(TerminalSize size);

// What the renderer knows of the terminal's state between two updates: where its
// cursor is and which attribute it writes with (-1: unknown).
struct TerminalPen {
  int row = -1, column = -1;
  int attribute = -1;
  int cursorVisible = -1;
};

// The SGR sequence that selects a PC attribute: foreground, background (0-7) and blink.
std::string attributeSequence(uint8_t attribute, BrightColours bright);

// The bytes that take the terminal from showing `shown` to showing `now`, writing only
// the cells that differ. With no `shown` (nullptr) every cell is written. Cells past
// the terminal's size are left out. Updates `pen`.
std::string renderFrame(const Frame* shown, const Frame& now, TerminalSize size, BrightColours bright,
                        TerminalPen& pen);

// Clears the terminal for a fresh full draw, first scrolling what it showed into its
// history so that the sysop's earlier work is not lost.
std::string beginScreen(TerminalSize size);
// Clears the terminal for a redraw of the screen that it already shows.
std::string clearScreen();

// Leaves the terminal for the shell: default colours, the cursor visible on the line
// after the last one the screen uses, so that the door's closing lines stay in view.
std::string endScreen(const Frame& shown, TerminalSize size);

// A fixed sequence with the same purpose, for the signal handlers that cannot compute one.
inline constexpr char emergencyResetSequence[] = "\x1b[0m\x1b[?25h\r\n";

}  // namespace tty
