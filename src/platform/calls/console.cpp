// The PC console unit over the cell screen: the text window, the cursor inside it,
// the current attribute, the windowed text output and the display adapter.
#include "platform/calls/console.h"

#include "platform/calls/call_step.h"
#include "platform/calls/host_report.h"
#include "platform/calls/keyboard.h"

namespace platform {

namespace {

// The attribute byte's fields: bits 0-3 foreground, bits 4-6 background, bit 7 blink.
constexpr uint8_t attributeForeground = 0x0F;
constexpr uint8_t attributeBackground = 0x70;
constexpr int attributeBackgroundShift = 4;
constexpr uint8_t backgroundColours = 0x07;

Screen theScreen;

// The display adapter of the machine, fitted when it was started.
bool colourAdapter = true;

Cell& cellAt(int column, int row) { return theScreen.cells[row - 1][column - 1]; }

int windowWidth() { return theScreen.windowRight - theScreen.windowLeft + 1; }
int windowHeight() { return theScreen.windowBottom - theScreen.windowTop + 1; }

bool insideWindow(int column, int row) {
  const Screen& s = theScreen;
  return column >= s.windowLeft && column <= s.windowRight && row >= s.windowTop && row <= s.windowBottom;
}

// The windowed output starts from a cursor inside the window: DOS character output
// may have left the one hardware cursor anywhere on the screen.
void clampCursorIntoWindow() {
  Screen& s = theScreen;
  if (s.cursorColumn < s.windowLeft) s.cursorColumn = s.windowLeft;
  if (s.cursorColumn > s.windowRight) s.cursorColumn = s.windowRight;
  if (s.cursorRow < s.windowTop) s.cursorRow = s.windowTop;
  if (s.cursorRow > s.windowBottom) s.cursorRow = s.windowBottom;
}

void windowLineFeed() {
  Screen& s = theScreen;
  if (s.cursorRow < s.windowBottom) {
    ++s.cursorRow;
  } else {
    scrollUp(s.windowLeft, s.windowTop, s.windowRight, s.windowBottom, s.attribute);
  }
}

void windowPut(uint8_t character) {
  Screen& s = theScreen;
  switch (character) {
    case '\r':
      s.cursorColumn = s.windowLeft;
      return;
    case '\n':
      windowLineFeed();
      return;
    case '\b':
      if (s.cursorColumn > s.windowLeft) --s.cursorColumn;
      return;
    case '\a':
      return;  // no speaker to sound
    default:
      break;
  }
  cellAt(s.cursorColumn, s.cursorRow) = Cell{character, s.attribute};
  if (s.cursorColumn < s.windowRight) {
    ++s.cursorColumn;
  } else {
    s.cursorColumn = s.windowLeft;
    windowLineFeed();
  }
}

}  // namespace

Screen& screen() { return theScreen; }

void resetScreen(bool ansiDriver) {
  theScreen = Screen{};
  theScreen.ansiDriver = ansiDriver;
}

void scrollUp(int left, int top, int right, int bottom, uint8_t attribute) {
  for (int row = top; row < bottom; ++row) {
    for (int column = left; column <= right; ++column) cellAt(column, row) = cellAt(column, row + 1);
  }
  blankCells(bottom, left, right, attribute);
}

void blankCells(int row, int fromColumn, int toColumn, uint8_t attribute) {
  for (int column = fromColumn; column <= toColumn; ++column) cellAt(column, row) = Cell{' ', attribute};
}

void screenChanged() { ++theScreen.generation; }

pc::ScreenView screenView() {
  const Screen& s = theScreen;
  return pc::ScreenView{&s.cells, s.cursorColumn, s.cursorRow, s.cursorVisible, s.generation};
}

void setColourDisplay(bool colour) { colourAdapter = colour; }

AdapterInfo detectGraphicsAdapter() {
  beginScreenCall();
  // A colour display reports a VGA in its high-resolution mode (codes 9 and 2); a
  // text-only monochrome adapter has no graphics to detect.
  if (colourAdapter) return {9, 2};
  return {-2, -2};
}

void setWindow(int left, int top, int right, int bottom) {
  beginScreenCall();
  if (left < 1 || top < 1 || right > screenColumns || bottom > screenRows || left > right || top > bottom)
    return;
  Screen& s = theScreen;
  s.windowLeft = left;
  s.windowTop = top;
  s.windowRight = right;
  s.windowBottom = bottom;
  s.cursorColumn = left;
  s.cursorRow = top;
  screenChanged();
  mirrorCursorMoved();
}

void clearWindow() {
  beginScreenCall();
  Screen& s = theScreen;
  for (int row = s.windowTop; row <= s.windowBottom; ++row)
    blankCells(row, s.windowLeft, s.windowRight, s.attribute);
  s.cursorColumn = s.windowLeft;
  s.cursorRow = s.windowTop;
  screenChanged();
  mirrorCursorMoved();
}

int cursorColumn() {
  beginScreenCall();
  return theScreen.cursorColumn - theScreen.windowLeft + 1;
}

int cursorRow() {
  beginScreenCall();
  return theScreen.cursorRow - theScreen.windowTop + 1;
}

void setCursor(int column, int row) {
  beginScreenCall();
  if (column < 1 || row < 1 || column > windowWidth() || row > windowHeight()) return;
  theScreen.cursorColumn = theScreen.windowLeft + column - 1;
  theScreen.cursorRow = theScreen.windowTop + row - 1;
  screenChanged();
  mirrorCursorMoved();
}

uint8_t textAttribute() { return theScreen.attribute; }

void setTextAttribute(uint8_t attribute) { theScreen.attribute = attribute; }

void setTextColour(uint8_t foreground) {
  // Colours above 15 are taken as colour + 128: the low four bits, blinking.
  if (foreground > attributeForeground) {
    foreground = static_cast<uint8_t>((foreground & attributeForeground) | attributeBlink);
  }
  theScreen.attribute = static_cast<uint8_t>((theScreen.attribute & attributeBackground) | foreground);
}

void setTextBackground(uint8_t background) {
  theScreen.attribute = static_cast<uint8_t>((theScreen.attribute & ~attributeBackground) |
                                             ((background & backgroundColours) << attributeBackgroundShift));
}

void setHighIntensity() { theScreen.attribute |= attributeHighIntensity; }

uint8_t normalAttribute() { return theScreen.normalAttribute; }

uint16_t consoleWrite(std::string_view text) {
  beginScreenCall();
  if (consoleBreakCheck()) breakCheckPoint();
  if (!insideWindow(theScreen.cursorColumn, theScreen.cursorRow)) clampCursorIntoWindow();
  for (char character : text) windowPut(static_cast<uint8_t>(character));
  screenChanged();
  mirrorConsoleText(text);
  return 0;
}

}  // namespace platform
