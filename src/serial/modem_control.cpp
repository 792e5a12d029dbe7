// The modem control lines of the open port: DTR and RTS, each set by a read, modify
// and write of MCR. Before any open there is no port to touch.
#include "serial/modem_control.h"

#include "serial/serial_port.h"
#include "serial/uart_registers.h"

void setDtr(bool on) {
  if (serialPort.baseAddress == 0) return;
  if (on)
    uart::setBits(serialPort.mcrReg, uart::mcrDtr);
  else
    uart::clearBits(serialPort.mcrReg, uart::mcrDtr);
}

void raiseRtsForFlowControl() {
  if (serialPort.baseAddress == 0 || !serialPort.flowControl) return;
  uart::setBits(serialPort.mcrReg, uart::mcrRts);
}
