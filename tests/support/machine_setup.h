// The tests' set-up of the emulated PC's COM ports, beyond what the program itself
// configures: after resetMachine(), `com` is 1-4 (others ignored). The program never
// calls these; they live with the tests so that its binary holds none of them.
#pragma once

#include <cstdint>

#include "platform/pc/com_ports.h"

namespace pc {

// Puts a UART of the given type at the port, in its power-on state; the line stays.
void setUartType(int com, UartType type);
UartType uartType(int com);
void setPortOptions(int com, const PortOptions& options);

// Wires the port's interrupt output to IRQ line `irq` instead of its standard one, as
// the jumpers on an adapter do (cards for further COM ports were often set to a free
// line such as 5, 10 or 11). Until the next resetMachine; IRQ 2 (the cascade) and
// lines past 15 are refused.
void setPortIrq(int com, uint8_t irq);

// The CPU's interrupt flag, for tests that check the state a program left.
bool interruptFlag();

}  // namespace pc
