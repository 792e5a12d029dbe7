// Which member of the 8250 family sits at the open port: the FIFO control register
// tells the 16550 kinds apart, the scratch register the 16450 from the 8250.
#include "serial/uart_detect.h"

#include "platform/platform.h"
#include "serial/serial_port.h"
#include "serial/uart_registers.h"

namespace {
constexpr uint8_t scratchTestValue = 0x7B;
}  // namespace

void detectUart() {
  SerialPort& sp = serialPort;
  sp.is8250 = sp.is16450 = sp.is16550 = sp.is16550A = sp.hasFifo = false;
  platform::outPort(sp.fcrReg, uart::fcrEnable | uart::fcrTrigger8);
  // The whole byte is compared: an address where nothing answers reads 0xFF and
  // passes for a 16550A.
  const uint8_t iir = platform::inPort(sp.iirReg);
  if (iir >= uart::iirFifoUsable)
    sp.is16550A = true;
  else if (iir >= uart::iirFifoPresent)
    sp.is16550 = true;
  sp.hasFifo = sp.is16550 || sp.is16550A;
  if (sp.hasFifo) return;  // both 16550 kinds keep the FIFO on

  const uint16_t scratch = static_cast<uint16_t>(sp.baseAddress + uart::scratchOffset);
  platform::outPort(scratch, scratchTestValue);
  if (platform::inPort(scratch) == scratchTestValue)
    sp.is16450 = true;
  else
    sp.is8250 = true;
}

void disableFifo() {
  if (serialPort.is16550 || serialPort.is16550A) platform::outPort(serialPort.fcrReg, uart::fcrOff);
}
