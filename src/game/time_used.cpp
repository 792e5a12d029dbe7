// The minutes line: the call clock's readings written in colour, as the quiz shows
// them above every question.
#include "game/time_used.h"

#include <cstdint>

#include "common/counted_string.h"
#include "common/low_bits.h"
#include "common/parse_number.h"
#include "door_io/colour_writer.h"
#include "door_state/call_clock.h"

void showTimeUsed() {
  const int16_t used = lowSigned16(minutesUsed());
  const int16_t left = minutesLeft();
  CountedString line("You have been playing ");
  line.append(decimalText(used));
  line.append(used == 1 ? " minute with " : " minutes with ");
  line.append(decimalText(left));
  line.append(" remaining.");
  writeColourLine(line, colour::yellow, blinkOff);
}
