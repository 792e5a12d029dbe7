// The machine's COM adapters as set-up code reaches them: the UART at a port, the IRQ
// line its adapter drives, and the steps that make the bus and the IRQ lines follow a
// change. resetMachine wires the ports through them; the tests' set-up
// (tests/support/machine_setup.h) builds its calls on them. Internal to the emulated PC.
#pragma once

#include <cstdint>

#include "platform/pc/uart.h"

namespace pc {

// The UART at COM `com` (1-4); nullptr for any other number.
Uart* comUart(int com);
// The machine time of the last step, at which set-up acts.
uint64_t machineTime();
// COM `com`'s interrupt output drives IRQ `irq` (the caller checks both), until the
// next resetMachine; the lines are given to the controllers afresh at the next update.
void wireComIrq(int com, uint8_t irq);
// The bus maps each present UART at its port's addresses (after a UART's type changed).
void mapComPorts();
// Each COM IRQ line follows the UARTs on it; called after every port access and step.
void updateIrqLines();

}  // namespace pc
