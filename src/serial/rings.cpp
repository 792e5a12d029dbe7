// The foreground side of the receive and transmit rings. The interrupt handler fills
// the receive ring and drains the transmit ring; the count updates made here are each
// one step that the handler cannot split.
#include "serial/rings.h"

#include "platform/platform.h"
#include "serial/serial_port.h"
#include "serial/uart_registers.h"

bool rxAvailable() { return serialPort.rxHead != serialPort.rxTail; }

uint8_t readByte() {
  SerialPort& sp = serialPort;
  const uint8_t byte = sp.rxBuffer[sp.rxTail];
  sp.rxTail = uart::nextIndex(sp.rxTail);
  platform::disableInterrupts();
  uart::decrement(sp.rxCount);
  platform::enableInterrupts();
  // The handler dropped RTS at the high-water mark; the caller's modem may send again
  // once reading has made 400 bytes of room below it.
  if (sp.flowControl && !sp.rtsRaised && sp.rxCount <= rxLowWater) {
    uart::setBits(sp.mcrReg, uart::mcrRts);
    sp.rtsRaised = true;
  }
  return byte;
}

void flushReceive() {
  SerialPort& sp = serialPort;
  platform::disableInterrupts();
  sp.rxTail = 0;
  sp.rxHead = 0;
  sp.rxCount = 0;
  // Before the first open there is no UART to talk to.
  if (sp.baseAddress != 0) uart::setBits(sp.mcrReg, uart::mcrRts);
  sp.rtsRaised = true;
  platform::enableInterrupts();
}

void flushTransmit() {
  SerialPort& sp = serialPort;
  platform::disableInterrupts();
  if (sp.baseAddress != 0) uart::clearBits(sp.ierReg, uart::ierThre);
  sp.txTail = 0;
  sp.txHead = 0;
  sp.txCount = 0;
  platform::enableInterrupts();
}

void enqueueTransmit(const uint8_t* bytes, uint16_t count) {
  SerialPort& sp = serialPort;
  for (uint16_t i = 0; i < count; ++i) {
    // The byte is in its slot before the count lets the handler see it.
    sp.txBuffer[sp.txHead] = bytes[i];
    sp.txHead = uart::nextIndex(sp.txHead);
    platform::disableInterrupts();
    uart::increment(sp.txCount);
    platform::enableInterrupts();
  }
  // With THR empty the UART raises a THRE interrupt at once, which starts sending.
  platform::disableInterrupts();
  uart::setBits(sp.ierReg, uart::ierThre);
  platform::enableInterrupts();
}
