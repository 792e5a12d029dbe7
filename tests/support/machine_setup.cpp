// The tests' COM port set-up, built on the machine's own wiring (pc/machine_wiring.h).
#include "support/machine_setup.h"

#include "platform/pc/machine_wiring.h"
#include "platform/pc/pic.h"
#include "platform/pc/uart.h"
#include "platform/pc/vectors.h"

namespace pc {

void setUartType(int com, UartType type) {
  Uart* uart = comUart(com);
  if (uart == nullptr) return;
  // The UART is reset first, so that the port mapping and the IRQ lines are worked out from the
  // new type.
  resetUart(*uart, type, machineTime());
  mapComPorts();
  updateIrqLines();
}

UartType uartType(int com) {
  // A port number without a UART reads as none, just like a port set to that type.
  const Uart* uart = comUart(com);
  return uart != nullptr ? uart->type : UartType::none;
}

void setPortOptions(int com, const PortOptions& options) {
  Uart* uart = comUart(com);
  if (uart == nullptr) return;
  uart->options = options;
  updateIrqLines();
}

void setPortIrq(int com, uint8_t irq) {
  // Refusal comes before any wiring: asking for IRQ 2 leaves the port on the line it had.
  if (comUart(com) == nullptr || irq >= irqLineCount || irq == cascadeInput) return;
  wireComIrq(com, irq);
  updateIrqLines();
}

bool interruptFlag() { return cpuInterruptFlag(); }

}  // namespace pc
