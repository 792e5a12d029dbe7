// The real-mode interrupt vector table and the CPU's interrupt flag. Every vector
// holds a handler; at reset each holds what the BIOS would leave there: for the
// hardware IRQ vectors (0x08-0x0F, 0x70-0x77) the BIOS's handler of unexpected
// interrupts, which masks the level it finds in service and ends the interrupt at its
// controller(s), for every other vector a plain return. A program chains by calling
// the handler it read before installing its own. Internal to the emulated PC.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace pc {

// Every vector back to its BIOS handler; the interrupt flag set.
void resetVectors();
platform::InterruptHandler vectorHandler(uint8_t vector);
// Stores the handler as given; a null one is taken as a plain return when delivered.
void installHandler(uint8_t vector, platform::InterruptHandler handler);
// The BIOS handler of a vector (what resetVectors puts there).
platform::InterruptHandler biosHandler(uint8_t vector);

bool cpuInterruptFlag();
void setCpuInterruptFlag(bool on);

}  // namespace pc
