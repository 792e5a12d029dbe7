// Giving the port back: the IRQ's mask bit, the interrupt vector, the UART's enables,
// modem control lines, line control and divisor, and the OUT2 bits of the ports that
// share the IRQ, all as the first open found them.
#include "serial/port_release.h"

#include "platform/platform.h"
#include "serial/modem_control.h"
#include "serial/serial_port.h"
#include "serial/uart_detect.h"
#include "serial/uart_registers.h"

namespace {

using platform::inPort;
using platform::outPort;

void giveBackSharingPorts() {
  SerialPort& sp = serialPort;
  for (uint8_t port = 1; port < portTable.size(); ++port) {
    if (!sp.sharedOut2Taken[port]) continue;
    outPort(static_cast<uint16_t>(portTable[port].baseAddress + uart::mcrOffset),
            sp.sharedSavedMcr[port]);
    sp.sharedOut2Taken[port] = false;
  }
}

void giveBackLine(bool dtrOn) {
  SerialPort& sp = serialPort;
  if (dtrOn)
    sp.savedMcr = static_cast<uint8_t>(sp.savedMcr | uart::mcrDtr);
  else
    sp.savedMcr = static_cast<uint8_t>(sp.savedMcr & ~uart::mcrDtr);
  outPort(sp.mcrReg, sp.savedMcr);
  outPort(sp.ierReg, sp.savedIer);
  outPort(sp.lcrReg, static_cast<uint8_t>(sp.savedLcr | uart::lcrDlab));
  outPort(sp.dlmReg, sp.savedDlm);
  outPort(sp.dllReg, sp.savedDll);
  // A port found with DLAB set is left with DLAB clear, or its data register would
  // stay hidden behind the divisor.
  outPort(sp.lcrReg, static_cast<uint8_t>(sp.savedLcr & ~uart::lcrDlab));
  sp.savedValid = false;
}

// Polled sending returns as soon as the last byte is in the UART; the release would
// then clear the FIFO and reprogram the divisor under it. The transmitter is given
// time to empty: polled sending leaves at most 2 characters (180 ms at 110 bit/s),
// buffered sending a full FIFO (530 ms at 300 bit/s).
constexpr uint16_t drainWaitMsAtMost = 600;

void drainTransmitter() {
  for (uint16_t waited = 0; waited < drainWaitMsAtMost; ++waited) {
    if (platform::inPort(serialPort.lsrReg) & uart::lsrTransmitterEmpty) return;
    platform::delay(1);
  }
}

}  // namespace

void releasePort(bool quick, bool keepRts, bool dtrOn, bool restoreLine) {
  SerialPort& sp = serialPort;
  if (!sp.isOpen) return;

  platform::disableInterrupts();
  const uint16_t maskPort = uart::maskPortFor(sp.irqLine);
  outPort(maskPort, static_cast<uint8_t>(inPort(maskPort) | sp.savedPicBit));
  outPort(sp.ierReg, uart::ierNone);
  const uint8_t keep = keepRts ? (uart::mcrDtr | uart::mcrRts) : uart::mcrDtr;
  outPort(sp.mcrReg, static_cast<uint8_t>(inPort(sp.mcrReg) & keep));
  platform::setVector(portTable[sp.currentPort].vector, sp.previousHandler);
  platform::enableInterrupts();
  sp.isOpen = false;
  // A quick release ends only the interrupt service; the saved state waits for a
  // full release.
  if (quick) return;

  disableFifo();
  platform::disableInterrupts();
  giveBackSharingPorts();
  if (sp.savedValid && restoreLine) giveBackLine(dtrOn);
  platform::enableInterrupts();
}

void closePort(bool restoreLine) {
  // NOTE: the last characters still in the UART reach the caller before the port is
  // given back, unless the release hangs up anyway.
  if (serialPort.isOpen && !serialPort.hangUpOnRelease) drainTransmitter();
  if (serialPort.hangUpOnRelease) setDtr(/*on=*/false);
  releasePort(/*quick=*/false, /*keepRts=*/false, /*dtrOn=*/!serialPort.hangUpOnRelease, restoreLine);
}
