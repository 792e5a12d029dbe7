// The renderer: cell screen to ANSI escape sequences and UTF-8 text.
#include "platform/tty/renderer.h"

#include <algorithm>

#include "common/cp437.h"

namespace tty {
namespace {

// PC colour order (black blue green cyan red magenta brown grey) to ANSI order (black
// red green yellow blue magenta cyan white).
constexpr std::array<int, 8> ansiColourOf = {0, 4, 2, 6, 1, 5, 3, 7};

// Rewriting a few unchanged cells costs less than moving the cursor over them.
constexpr int longestBridgedGap = 4;

void appendNumber(std::string& out, int value) { out += std::to_string(value); }

void moveCursor(std::string& out, int row, int column) {
  out += "\x1b[";
  appendNumber(out, row);
  out += ';';
  appendNumber(out, column);
  out += 'H';
}

bool isBlank(const pc::Cell& cell) {
  const bool blankGlyph = cell.character == ' ' || cell.character == 0 || cell.character == 0xFF;
  return blankGlyph && (cell.attribute & 0x70) == 0;
}

class RowWriter {
 public:
  RowWriter(std::string& out, BrightColours bright, TerminalPen& pen, int columns)
      : out_(out), bright_(bright), pen_(pen), columns_(columns) {}

  void write(int row, int column, const pc::Cell& cell) {
    if (pen_.row != row || pen_.column != column) {
      moveCursor(out_, row, column);
      pen_.row = row;
      pen_.column = column;
    }
    if (pen_.attribute != cell.attribute) {
      out_ += attributeSequence(cell.attribute, bright_);
      pen_.attribute = cell.attribute;
    }
    cp437::appendUtf8(out_, cp437::cp437ToUnicode(cell.character));
    // NOTE: at the terminal's last column the cursor stays put with a wrap pending;
    // where it is then is the terminal's business, so the next write moves it first.
    pen_.column = column < columns_ ? column + 1 : -1;
  }

 private:
  std::string& out_;
  BrightColours bright_;
  TerminalPen& pen_;
  int columns_;
};

}  // namespace

Frame frameOf(const pc::ScreenView& screen) {
  Frame frame;
  frame.cells = *screen.cells;
  frame.cursorColumn = screen.cursorColumn;
  frame.cursorRow = screen.cursorRow;
  frame.cursorVisible = screen.cursorVisible;
  return frame;
}

std::string tooSmallWarning(TerminalSize size) {
  if (size.columns >= platform::screenColumns && size.rows >= platform::screenRows) return {};
  auto dimensions = [](int columns, int rows) { return std::to_string(columns) + " x " + std::to_string(rows); };
  return "quandrel: the terminal is " + dimensions(size.columns, size.rows) + "; the screen needs " +
         dimensions(platform::screenColumns, platform::screenRows) + " and is cut off until the terminal grows\n";
}

std::string attributeSequence(uint8_t attribute, BrightColours bright) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  std::string out = "\x1b[0;";
  if ((attribute & platform::attributeBlink) != 0) out += "5;";
  const int ansiForeground = ansiColourOf[foreground & 7];
  if (foreground >= 8 && bright == BrightColours::aixterm) {
    appendNumber(out, 90 + ansiForeground);
  } else {
    if (foreground >= 8) out += "1;";
    appendNumber(out, 30 + ansiForeground);
  }
  out += ';';
  appendNumber(out, 40 + ansiColourOf[background]);
  out += 'm';
  return out;
}

std::string renderFrame(const Frame* shown, const Frame& now, TerminalSize size, BrightColours bright,
                        TerminalPen& pen) {
  std::string out;
  const int rows = std::min(size.rows, platform::screenRows);
  const int columns = std::min(size.columns, platform::screenColumns);
  RowWriter writer(out, bright, pen, columns);
  auto changed = [&](int r, int c) {
    if (shown == nullptr) return true;
    const pc::Cell& before = shown->cells[r][c];
    const pc::Cell& after = now.cells[r][c];
    return before.character != after.character || before.attribute != after.attribute;
  };
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      if (!changed(r, c)) continue;
      // Bridge a short run of unchanged cells from where the terminal's cursor is.
      if (pen.row == r + 1 && pen.column >= 1 && pen.column <= c && c + 1 - pen.column <= longestBridgedGap) {
        for (int gap = pen.column - 1; gap < c; ++gap) writer.write(r + 1, gap + 1, now.cells[r][gap]);
      }
      writer.write(r + 1, c + 1, now.cells[r][c]);
    }
  }
  const bool cursorShown = now.cursorVisible && now.cursorRow <= rows && now.cursorColumn <= columns;
  const bool cursorMoved = pen.row != now.cursorRow || pen.column != now.cursorColumn;
  if (cursorShown && cursorMoved) {
    moveCursor(out, now.cursorRow, now.cursorColumn);
    pen.row = now.cursorRow;
    pen.column = now.cursorColumn;
  }
  if (pen.cursorVisible != static_cast<int>(cursorShown)) {
    out += cursorShown ? "\x1b[?25h" : "\x1b[?25l";
    pen.cursorVisible = cursorShown;
  }
  return out;
}

std::string beginScreen(TerminalSize size) {
  std::string out = "\x1b[0m";
  moveCursor(out, size.rows, 1);
  out.append(static_cast<size_t>(std::max(size.rows, 0)), '\n');
  out += "\x1b[H\x1b[2J";
  return out;
}

std::string clearScreen() { return "\x1b[0m\x1b[H\x1b[2J"; }

std::string endScreen(const Frame& shown, TerminalSize size) {
  const int rows = std::min(size.rows, platform::screenRows);
  int lastUsed = 0;
  for (int r = 0; r < rows; ++r) {
    const auto& row = shown.cells[r];
    if (std::any_of(row.begin(), row.end(), [](const pc::Cell& cell) { return !isBlank(cell); })) {
      lastUsed = r + 1;
    }
  }
  std::string out = "\x1b[0m";
  if (lastUsed < size.rows) {
    moveCursor(out, lastUsed + 1, 1);
    out += "\x1b[J";
  } else {
    // The screen fills the terminal: scroll one line to give the shell a fresh one.
    moveCursor(out, size.rows, 1);
    out += "\r\n";
  }
  out += "\x1b[?25h";
  return out;
}

}  // namespace tty
