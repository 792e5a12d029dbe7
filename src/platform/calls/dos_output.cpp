// DOS character output (function 2) with its Ctrl-C check and the ANSI console
// driver that interprets escape sequences on the way to the screen. It shares the
// one hardware cursor with the console unit but knows nothing of the text window.
#include "platform/calls/dos_output.h"

#include <array>

#include "platform/calls/call_step.h"
#include "platform/calls/console.h"
#include "platform/calls/host_report.h"
#include "platform/calls/keyboard.h"
#include "platform/host/host_services.h"

namespace platform {

namespace {

constexpr uint8_t escape = 27;
constexpr uint8_t lightGrey = pc::normalTextAttribute;
constexpr int maxParameters = 16;
constexpr int maxParameterValue = 9999;

enum class ParseState { text, escapeSeen, parameters };

// The driver's own state: where it is in a sequence, the parameters so far, its
// colours and the cursor it saved.
struct AnsiDriver {
  ParseState state = ParseState::text;
  std::array<int, maxParameters> parameters{};
  int parameterCount = 0;  // parameters started, the one being read included
  uint8_t foreground = 7;  // ANSI order turned to PC order already
  uint8_t background = 0;
  bool bold = false, blink = false, reverse = false, concealed = false;
  int savedColumn = 1, savedRow = 1;
};

AnsiDriver driver;

// ANSI colour numbers (black red green yellow blue magenta cyan white) as PC colours.
constexpr std::array<uint8_t, 8> pcColour{0, 4, 2, 6, 1, 5, 3, 7};

uint8_t driverAttribute() {
  uint8_t foreground = driver.reverse ? driver.background : driver.foreground;
  uint8_t background = driver.reverse ? driver.foreground : driver.background;
  if (!driver.concealed && driver.bold) foreground |= attributeHighIntensity;
  if (driver.concealed) foreground = background;
  return static_cast<uint8_t>((driver.blink ? attributeBlink : 0) | (background << 4) | foreground);
}

// The attribute of new blank cells: the driver's colours, or light grey without it.
uint8_t blankAttribute() { return screen().ansiDriver ? screen().ansiAttribute : lightGrey; }

void lineFeed() {
  Screen& s = screen();
  if (s.cursorRow < screenRows) {
    ++s.cursorRow;
  } else {
    scrollUp(1, 1, screenColumns, screenRows, blankAttribute());
  }
}

void putGlyph(uint8_t character) {
  Screen& s = screen();
  Cell& cell = s.cells[s.cursorRow - 1][s.cursorColumn - 1];
  cell.character = character;
  // Without the driver the BIOS teletype leaves the cell's attribute as it was.
  if (s.ansiDriver) cell.attribute = s.ansiAttribute;
  if (s.cursorColumn < screenColumns) {
    ++s.cursorColumn;
  } else {
    s.cursorColumn = 1;
    lineFeed();
  }
}

void teletype(uint8_t character) {
  Screen& s = screen();
  switch (character) {
    case '\r':
      s.cursorColumn = 1;
      return;
    case '\n':
      lineFeed();
      return;
    case '\b':
      if (s.cursorColumn > 1) --s.cursorColumn;
      return;
    case '\a':
      return;
    case '\t':
      do putGlyph(' ');
      while ((s.cursorColumn - 1) % 8 != 0);
      return;
    default:
      putGlyph(character);
  }
}

int parameter(int index, int missing) {
  if (index >= driver.parameterCount) return missing;
  return driver.parameters[index];
}

// A cursor move counts at least one step; 0 or a missing count is one.
int steps(int index) {
  int count = parameter(index, 1);
  return count < 1 ? 1 : count;
}

int clampTo(int value, int low, int high) { return value < low ? low : (value > high ? high : value); }

void selectGraphicRendition() {
  int count = driver.parameterCount == 0 ? 1 : driver.parameterCount;
  for (int i = 0; i < count; ++i) {
    int code = parameter(i, 0);
    if (code == 0) {
      driver.foreground = 7;
      driver.background = 0;
      driver.bold = driver.blink = driver.reverse = driver.concealed = false;
    } else if (code == 1) {
      driver.bold = true;
    } else if (code == 5) {
      driver.blink = true;
    } else if (code == 7) {
      driver.reverse = true;
    } else if (code == 8) {
      driver.concealed = true;
    } else if (code >= 30 && code <= 37) {
      driver.foreground = pcColour[code - 30];
    } else if (code >= 40 && code <= 47) {
      driver.background = pcColour[code - 40];
    }
  }
  screen().ansiAttribute = driverAttribute();
}

void performSequence(uint8_t final) {
  Screen& s = screen();
  switch (final) {
    case 'm':
      selectGraphicRendition();
      break;
    case 'H':
    case 'f':
      s.cursorRow = clampTo(parameter(0, 1), 1, screenRows);
      s.cursorColumn = clampTo(parameter(1, 1), 1, screenColumns);
      break;
    case 'A':
      s.cursorRow = clampTo(s.cursorRow - steps(0), 1, screenRows);
      break;
    case 'B':
      s.cursorRow = clampTo(s.cursorRow + steps(0), 1, screenRows);
      break;
    case 'C':
      s.cursorColumn = clampTo(s.cursorColumn + steps(0), 1, screenColumns);
      break;
    case 'D':
      s.cursorColumn = clampTo(s.cursorColumn - steps(0), 1, screenColumns);
      break;
    case 'J':
      if (parameter(0, 0) == 2) {
        for (int row = 1; row <= screenRows; ++row) blankCells(row, 1, screenColumns, s.ansiAttribute);
        s.cursorColumn = 1;
        s.cursorRow = 1;
      }
      break;
    case 'K':
      blankCells(s.cursorRow, s.cursorColumn, screenColumns, s.ansiAttribute);
      break;
    case 's':
      driver.savedColumn = s.cursorColumn;
      driver.savedRow = s.cursorRow;
      break;
    case 'u':
      s.cursorColumn = driver.savedColumn;
      s.cursorRow = driver.savedRow;
      break;
    default:
      break;  // other sequences are swallowed
  }
}

void readParameterByte(uint8_t character) {
  if (character >= '0' && character <= '9') {
    if (driver.parameterCount == 0) driver.parameterCount = 1;
    int& value = driver.parameters[driver.parameterCount - 1];
    value = value * 10 + (character - '0');
    if (value > maxParameterValue) value = maxParameterValue;
  } else if (character == ';') {
    // "ESC[5;m": the empty parameter after the semicolon is 0.
    if (driver.parameterCount == 0) driver.parameterCount = 1;
    if (driver.parameterCount < maxParameters) driver.parameters[driver.parameterCount++] = 0;
  } else if (character >= 0x40 && character <= 0x7E) {
    performSequence(character);
    driver.state = ParseState::text;
  } else if (character < 0x20) {
    // A control character breaks the sequence off and acts as itself.
    driver.state = ParseState::text;
    teletype(character);
  }
  // Other bytes (private markers, intermediates) are passed over.
}

void ansiPut(uint8_t character) {
  switch (driver.state) {
    case ParseState::text:
      if (character == escape) {
        driver.state = ParseState::escapeSeen;
      } else {
        teletype(character);
      }
      return;
    case ParseState::escapeSeen:
      if (character == '[') {
        driver.state = ParseState::parameters;
        driver.parameters.fill(0);
        driver.parameterCount = 0;
      } else {
        driver.state = ParseState::text;  // ESC and the byte after it are swallowed
      }
      return;
    case ParseState::parameters:
      readParameterByte(character);
      return;
  }
}

}  // namespace

void resetAnsiDriver() {
  driver = AnsiDriver{};
  screen().ansiAttribute = driverAttribute();
}

void dosPutChar(uint8_t character) {
  const host::HostServices& host = host::hostServices();
  host.dosOutputBegins();
  beginScreenCall();
  breakCheckPoint();
  host.dosOutputWritten(character);
  mirrorDosOutput(character);
  if (screen().ansiDriver) {
    ansiPut(character);
  } else {
    teletype(character);
  }
  screenChanged();
}

}  // namespace platform
