// The clocks of the platform: the machine's own time base for the emulated hardware
// (character times, FIFO time-outs, pacing) and the DOS time of day and date, both
// on the host's steady clock. The clock calls (timeOfDay, date, delay, idle) are in
// platform.h. Internal to the platform.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace platform {

// Microseconds since the machine was started.
uint64_t machineMicros();
// Takes the host's local time of day and date as the base of later readings, and
// starts the machine's microsecond count.
void startClock();
// DOS function 2Dh: sets the time of day; the date stays.
void setTimeOfDay(TimeOfDay time);

}  // namespace platform
