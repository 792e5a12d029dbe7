// The port table and the line set-up (the open).
#include "serial/port_setup.h"

#include <string>

#include "platform/platform.h"
#include "serial/isr.h"
#include "serial/modem_control.h"
#include "serial/port_release.h"
#include "serial/rings.h"
#include "serial/serial_port.h"
#include "serial/uart_detect.h"
#include "serial/uart_registers.h"
#include "share_file/io_checks.h"

namespace {

constexpr uint8_t unmaskWritesAtMost = 11;
constexpr uint8_t openMcr = uart::mcrDtr | uart::mcrRts | uart::mcrOut2;
constexpr uint8_t openIer = uart::ierReceivedData | uart::ierLineStatus | uart::ierModemStatus;
// Every modem line counts as up, CTS included, until the first modem status interrupt.
constexpr uint8_t msrBeforeFirstInterrupt = 0xFF;

uint8_t speedIndexFor(int32_t speed) {
  switch (speed) {
    case 110: return 0;
    case 300: return 1;
    case 1200: return 2;
    case 2400: return 3;
    case 4800: return 4;
    case 9600: return 5;
    case 19200: return 6;
    case 38400: return 7;
    case 57600: return 8;
    default: return 9;
  }
}

bool portHasAddress(uint8_t port) {
  return port < portTable.size() && portTable[port].baseAddress != 0;
}

void setRegisterAddresses(uint16_t base) {
  SerialPort& sp = serialPort;
  sp.baseAddress = base;
  const auto at = [base](uint16_t offset) { return static_cast<uint16_t>(base + offset); };
  sp.dataReg = at(uart::dataOffset);
  sp.dllReg = at(uart::dllOffset);
  sp.ierReg = at(uart::ierOffset);
  sp.dlmReg = at(uart::dlmOffset);
  sp.iirReg = at(uart::iirOffset);
  sp.fcrReg = at(uart::fcrOffset);
  sp.lcrReg = at(uart::lcrOffset);
  sp.mcrReg = at(uart::mcrOffset);
  sp.lsrReg = at(uart::lsrOffset);
  sp.msrReg = at(uart::msrOffset);
}

// The UART's MCR, IER, LCR and divisor and the IRQ's mask bit, as the port was found.
void saveFoundState() {
  using platform::inPort;
  using platform::outPort;
  SerialPort& sp = serialPort;
  sp.savedMcr = inPort(sp.mcrReg);
  sp.savedIer = inPort(sp.ierReg);
  sp.savedLcr = inPort(sp.lcrReg);
  outPort(sp.lcrReg, static_cast<uint8_t>(sp.savedLcr | uart::lcrDlab));
  sp.savedDlm = inPort(sp.dlmReg);
  sp.savedDll = inPort(sp.dllReg);
  outPort(sp.lcrReg, static_cast<uint8_t>(sp.savedLcr & ~uart::lcrDlab));
  sp.savedPicBit = static_cast<uint8_t>(inPort(uart::maskPortFor(sp.irqLine)) &
                                        uart::maskBitFor(sp.irqLine));
  sp.savedValid = true;
}

uint8_t lineControlValue(char parity, uint8_t dataCode, uint8_t stopCode) {
  // Any other letter, lower-case ones included, is no parity.
  uint8_t value = uart::lcrParityNone;
  switch (parity) {
    case 'E': value = uart::lcrParityEven; break;
    case 'O': value = uart::lcrParityOdd; break;
    case 'M': value = uart::lcrParityMark; break;
    case 'S': value = uart::lcrParitySpace; break;
    default: break;
  }
  value |= dataCode == 0 ? uart::lcrData7 : uart::lcrData8;
  if (stopCode == 1) value |= uart::lcrStop2;
  return value;
}

// Some controllers need the mask written more than once before the bit reads clear;
// the open goes on either way.
void unmaskIrq(uint16_t irq) {
  const uint16_t maskPort = uart::maskPortFor(irq);
  const uint8_t bit = uart::maskBitFor(irq);
  uint8_t mask = platform::inPort(maskPort);
  for (uint8_t writes = 0; writes < unmaskWritesAtMost; ++writes) {
    platform::outPort(maskPort, static_cast<uint8_t>(mask & ~bit));
    mask = platform::inPort(maskPort);
    if ((mask & bit) == 0) return;
  }
}

// Only the open port may drive the shared IRQ line: every other configured port on it
// loses OUT2, and its MCR is kept for the release.
void takeOut2FromSharingPorts(uint8_t port) {
  SerialPort& sp = serialPort;
  for (uint8_t other = 1; other < portTable.size(); ++other) {
    const PortTableRow& row = portTable[other];
    if (other == port || row.baseAddress == 0 || row.irq != portTable[port].irq ||
        sp.sharedOut2Taken[other])
      continue;
    const uint16_t mcr = static_cast<uint16_t>(row.baseAddress + uart::mcrOffset);
    sp.sharedSavedMcr[other] = platform::inPort(mcr);
    sp.sharedOut2Taken[other] = true;
    platform::outPort(mcr, static_cast<uint8_t>(sp.sharedSavedMcr[other] & ~uart::mcrOut2));
  }
}

void writeLocalLine(const std::string& text) { consoleWriteOrHalt(text + "\r\n"); }

const char* uartTypeName() {
  if (serialPort.is8250) return "8250";
  if (serialPort.is16450) return "16450";
  if (serialPort.hasFifo) return "16550";
  return "";
}

}  // namespace

void resetDriver() {
  // Every field starts at zero for each run, as the record did at program load.
  serialPort = SerialPort{};
  initPortTable();
}

void initPortTable() {
  portTable = uart::comPortTable;
}

void clearOpenState() {
  serialPort.isOpen = false;
  serialPort.rxCount = 0;
}

void startRemotePort(uint8_t port, uint16_t speed) {
  SerialPort& sp = serialPort;
  sp.parityLetter = 'N';
  sp.dataBits = 8;
  sp.stopBits = 1;
  sp.portNumber = port;
  sp.chainForeignIrq = false;
  sp.flowControl = true;
  sp.rtsRaised = true;
  sp.hangUpOnRelease = false;
  sp.bufferedTransmit = false;  // sending is polled
  initPortTable();
  clearOpenState();
  // A port without an address cannot be opened: nothing of the hardware is touched,
  // and the run ends as one without a drop file does.
  if (!portHasAddress(sp.portNumber)) {
    writeLocalLine("\xFE COM" + std::to_string(sp.portNumber) + " has no port address.");
    platform::endProgram(1);
  }
  setSpeed(speed);
  raiseRtsForFlowControl();
  flushTransmit();
  flushReceive();
  writeLocalLine(std::string("\xFE ") + uartTypeName() + " UART detected.");
}

void setSpeed(uint16_t speed) {
  serialPort.lineSpeed = speed;
  applyLineSettings();
}

void applyLineSettings() {
  const SerialPort& sp = serialPort;
  const uint8_t index = speedIndexFor(sp.lineSpeed);
  const uint8_t dataCode = sp.dataBits == 7 ? 0 : 1;
  const uint8_t stopCode = sp.stopBits == 1 ? 0 : 1;
  releasePort(/*quick=*/false, /*keepRts=*/false, /*dtrOn=*/true, /*restoreLine=*/true);
  openPort(sp.portNumber, index, sp.parityLetter, dataCode, stopCode);
  flushTransmit();
  flushReceive();
}

void openPort(uint8_t port, uint8_t speedIndex, char parity, uint8_t dataCode, uint8_t stopCode) {
  using platform::inPort;
  using platform::outPort;
  if (!portHasAddress(port) || speedIndex >= divisorTable.size()) return;
  SerialPort& sp = serialPort;
  const PortTableRow& row = portTable[port];
  sp.irqLine = row.irq;
  setRegisterAddresses(row.baseAddress);
  if (!sp.savedValid) saveFoundState();

  outPort(sp.fcrReg, uart::fcrOff);  // FIFO off while the line is programmed
  inPort(sp.iirReg);
  sp.currentPort = port;
  setLineControl(lineControlValue(parity, dataCode, stopCode), speedIndex);
  outPort(sp.ierReg, uart::ierNone);

  platform::disableInterrupts();
  detectUart();
  if (!sp.isOpen) {
    sp.previousHandler = platform::getVector(row.vector);
    platform::setVector(row.vector, sp.hasFifo ? fifoIsr : standardIsr);
    sp.isOpen = true;
  }
  unmaskIrq(sp.irqLine);
  outPort(sp.mcrReg, openMcr);
  outPort(sp.ierReg, openIer);
  // Clear whatever the UART still holds pending.
  inPort(sp.lsrReg);
  inPort(sp.msrReg);
  inPort(sp.iirReg);
  inPort(sp.dataReg);
  sp.lastMsr = msrBeforeFirstInterrupt;
  takeOut2FromSharingPorts(port);
  platform::enableInterrupts();
}

void setLineControl(uint8_t lineControl, uint8_t speedIndex) {
  const SerialPort& sp = serialPort;
  const uint16_t divisor = divisorTable[speedIndex];
  platform::outPort(sp.lcrReg, static_cast<uint8_t>(uart::lcrDlab | lineControl));
  platform::outPort(sp.dlmReg, static_cast<uint8_t>(divisor >> 8));
  platform::outPort(sp.dllReg, static_cast<uint8_t>(divisor & 0xFF));
  platform::outPort(sp.lcrReg, lineControl);
}
