// The driver's interrupt handlers. They run with the processor's interrupts disabled
// from entry to return, serve every cause the UART has pending, and end with the end
// of interrupt to the controllers (unless the interrupt was passed on).
#include "serial/isr.h"

#include "platform/platform.h"
#include "serial/serial_port.h"
#include "serial/uart_registers.h"

namespace {

using platform::inPort;
using platform::outPort;

// One byte from the transmit ring to THR. False when nothing may be sent: the ring is
// empty, or flow control is on and the last modem status showed CTS low; the THRE
// interrupt is then switched off until there is something to send again.
bool sendOneByte() {
  SerialPort& sp = serialPort;
  if (sp.txCount == 0 || (sp.flowControl && (sp.lastMsr & uart::msrCts) == 0)) {
    uart::clearBits(sp.ierReg, uart::ierThre);
    return false;
  }
  uart::increment(sp.txBytes);
  outPort(sp.dataReg, sp.txBuffer[sp.txTail]);
  uart::decrement(sp.txCount);
  sp.txTail = uart::nextIndex(sp.txTail);
  return true;
}

void takeReceivedBytes() {
  SerialPort& sp = serialPort;
  do {
    uart::increment(sp.rxBytes);
    const uint8_t byte = inPort(sp.dataReg);
    sp.rxBuffer[sp.rxHead] = byte;
    const uint16_t next = uart::nextIndex(sp.rxHead);
    // Full: the head stays, so the byte is lost and its slot is overwritten next time.
    if (next == sp.rxTail) return;
    sp.rxHead = next;
    uart::increment(sp.rxCount);
    if (sp.flowControl && sp.rxCount >= rxHighWater) {
      uart::clearBits(sp.mcrReg, uart::mcrRts);
      sp.rtsRaised = false;
    }
  } while (inPort(sp.lsrReg) & uart::lsrDataReady);
}

void countLineError() {
  SerialPort& sp = serialPort;
  const uint8_t lsr = inPort(sp.lsrReg);
  if (lsr & uart::lsrOverrun)
    uart::increment(sp.overrunErrors);
  else if (lsr & uart::lsrParity)
    uart::increment(sp.parityErrors);
  else if (lsr & uart::lsrFraming)
    uart::increment(sp.framingErrors);
  else
    uart::increment(sp.otherLineErrors);
}

void serveCause(uint8_t iir, uint8_t bytesPerThre) {
  SerialPort& sp = serialPort;
  // Bit 3 is not looked at: the 16550's character time-out is served as received data.
  switch (iir & uart::iirCauseMask) {
    case uart::iirModemStatus:
      sp.lastMsr = inPort(sp.msrReg);
      uart::increment(sp.modemStatusEvents);
      // CTS may be back: let the THRE case try the queued bytes again.
      if (sp.txCount != 0) uart::setBits(sp.ierReg, uart::ierThre);
      break;
    case uart::iirThre:
      for (uint8_t i = 0; i < bytesPerThre && sendOneByte(); ++i) {
      }
      break;
    case uart::iirReceivedData:
      takeReceivedBytes();
      break;
    case uart::iirLineStatus:
      countLineError();
      break;
  }
}

void serviceInterrupt(uint8_t bytesPerThre) {
  SerialPort& sp = serialPort;
  uint8_t iir = inPort(sp.iirReg);
  if (iir & uart::iirNoInterrupt) {
    if (sp.chainForeignIrq) {
      // Not ours: the previous handler acknowledges it itself.
      uart::increment(sp.foreignIrqs);
      sp.previousHandler();
      return;
    }
  } else {
    // The UART holds its interrupt line high while any cause is pending; serving them
    // all lets the edge-triggered controller see the next one.
    do {
      serveCause(iir, bytesPerThre);
      iir = inPort(sp.iirReg);
    } while ((iir & uart::iirNoInterrupt) == 0);
  }
  if (sp.irqLine >= uart::firstSlaveIrq) outPort(uart::slaveCommandPort, uart::endOfInterrupt);
  outPort(uart::masterCommandPort, uart::endOfInterrupt);
}

}  // namespace

void standardIsr() { serviceInterrupt(1); }

// One less than the transmit FIFO holds per THRE interrupt.
void fifoIsr() { serviceInterrupt(uart::fifoDepth - 1); }
