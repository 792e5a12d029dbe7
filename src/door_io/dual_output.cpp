// Every character the door shows goes to the caller and to the local screen, one at a
// time and in the same order.
#include "door_io/dual_output.h"

#include "door_io/carrier.h"
#include "door_io/key_input.h"
#include "door_state/run_state.h"
#include "platform/platform.h"
#include "serial/rings.h"
#include "serial/transmit.h"
#include "share_file/io_checks.h"

bool abortOutput = false;
int outputWindowBottom = platform::screenRows;

namespace {

constexpr uint8_t keyCtrlC = 3;
constexpr uint8_t keyCtrlK = 11;
constexpr uint8_t keySpace = 32;
constexpr uint8_t lineFeed = 10;

// While the status line is shown the window is rows 1-24, and local output stays there.
constexpr int statusLineWindowBottom = platform::screenRows - 1;

// Both sides, one character at a time: the caller's side first, with its carrier test.
void writeBothSides(const CountedString& text) {
  for (std::size_t i = 0; i < text.length; ++i) {
    const auto character = static_cast<uint8_t>(text[i]);
    if (runState.remoteCaller && carrierCheck()) putRemoteChar(character);
    putLocalChar(character);
  }
}

}  // namespace

void resumeOutput() {
  if (!abortOutput) return;
  abortOutput = false;
  // The silenced texts may have held the line end that the text speaking now needs
  // (a question screen, its prompt, the winner's lines): it starts on a line of its
  // own. Both sides got the same characters, so the local cursor's column is the
  // caller's too.
  if (platform::cursorColumn() != 1) writeBothSides("\r\n");
}

void setOutputWindow(int top, int bottom) {
  platform::setWindow(1, top, platform::screenColumns, bottom);
  outputWindowBottom = bottom;
}

void writeText(const CountedString& text) {
  const CountedString copy = text;
  checkAbortKeys();
  if (abortOutput) return;
  writeBothSides(copy);
}

void writeLine(const CountedString& text) { writeText(joined(text, "\r\n")); }

void writeNewLine() { writeLine(CountedString()); }

void putLocalChar(uint8_t character) {
  // DOS character output knows nothing of the window: it moves the cursor onto row 25
  // (and would scroll the whole screen, status line and all, from there). While the
  // status line holds row 25, a line feed on row 24 scrolls the window itself and
  // steps back to row 23, where DOS's line feed lands on 24. Without a status line
  // the window is the whole screen and DOS scrolls it as it should.
  const bool statusLineShown = outputWindowBottom == statusLineWindowBottom;
  if (statusLineShown && character == lineFeed && platform::cursorRow() == statusLineWindowBottom) {
    consoleWriteOrHalt("\r\n");
    platform::setCursor(platform::cursorColumn(), statusLineWindowBottom - 1);
  }
  platform::dosPutChar(character);
  // NOTE: a character in column 80 of row 24 wraps DOS's cursor onto row 25 at once.
  // A line feed in the window (which first takes the cursor back to row 24) scrolls
  // the window instead, so the next character lands in column 1 of row 24.
  if (statusLineShown && platform::cursorRow() > statusLineWindowBottom) consoleWriteOrHalt("\n");
}

void putRemoteChar(uint8_t character) {
  if (!runState.remoteCaller) return;
  sendString(CountedString(std::string_view(reinterpret_cast<const char*>(&character), 1)));
}

void checkAbortKeys() {
  uint8_t key = 0;
  if (runState.remoteCaller && rxAvailable()) {
    key = getKey();
  } else if (platform::keyPressed()) {
    // One code only: of an extended key just its leading 0 is taken here.
    key = platform::readKey();
  } else {
    return;
  }
  if (key == keyCtrlK || key == keyCtrlC || key == keySpace) abortOutput = true;
}
