// The sysop's status line on row 25, below a 24-row window for everything else.
#include "run/status_line.h"

#include <string_view>

#include "common/parse_number.h"
#include "door_io/dual_output.h"
#include "door_state/caller_record.h"
#include "door_state/run_state.h"
#include "platform/platform.h"
#include "share_file/io_checks.h"

namespace {

// The status line sets the console's PC colours directly, not through the colour writer.
using namespace platform::pcColour;

void writeAt(int column, std::string_view text) {
  platform::setCursor(column, 1);
  consoleWriteOrHalt(text);
}

void drawStatusRow() {
  const int column = platform::cursorColumn();
  const int row = platform::cursorRow();

  setOutputWindow(platform::screenRows, platform::screenRows);
  platform::setTextColour(white);
  platform::clearWindow();
  writeAt(1, "User:");
  writeAt(40, "Security:");
  writeAt(60, "Baud:");

  platform::setTextColour(isColourDisplay() ? yellow : lightGrey);
  writeAt(7, callerRecord.name.view());
  writeAt(50, decimalText(callerRecord.securityLevel));
  writeAt(66, runState.localMode ? std::string("N/A") : decimalText(callerRecord.callerSpeed));

  // Back to rows 1-24, one row up from where the cursor was, so the row it stood on
  // stays visible; from row 1 the move falls outside and the cursor stays at 1,1.
  setOutputWindow(1, platform::screenRows - 1);
  platform::setCursor(column, row - 1);
}

}  // namespace

void drawStatusLine() {
  platform::setTextBackground(blue);
  if (callerRecord.line1Value >= 0) drawStatusRow();
  if (!callerRecord.ansiColour) platform::setTextColour(lightGrey);
  platform::setTextBackground(black);
}

bool isColourDisplay() {
  const platform::AdapterInfo info = platform::detectGraphicsAdapter();
  return info.adapter != -2 && info.mode != -2;
}
