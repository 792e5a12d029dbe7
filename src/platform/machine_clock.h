// The machine's own time base, for the emulated hardware (character times, FIFO
// time-outs, pacing): the host's steady clock since the machine was started. Internal.
#pragma once

#include <cstdint>

namespace platform {

// Microseconds since the machine was reset.
uint64_t machineMicros();

}  // namespace platform
