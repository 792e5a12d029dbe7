// The UART's registers: what each read and write does, and the one function that
// computes the interrupt output. The receiver and transmitter are in
// uart_data_path.cpp, the line side in uart_line.cpp.
#include "platform/pc/uart.h"

#include "platform/pc/uart_internal.h"

namespace pc {

int receiveTriggerLevel(uint8_t fcr) {
  constexpr int levels[4] = {1, 4, 8, 14};
  return levels[(fcr & fcrTriggerMask) >> 6];
}

namespace {

bool lineStatusPending(const Uart& uart) { return (uart.lsrErrors & lsrErrorBits) != 0; }

bool receivedDataPending(const Uart& uart) {
  if (fifoMode(uart)) return uart.receiver.count >= receiveTriggerLevel(uart.fcr);
  return uart.receiver.count != 0;
}

// The highest-priority cause that is pending and enabled, as IIR bits 3-0.
uint8_t pendingCause(const Uart& uart) {
  if ((uart.ier & ierLineStatus) && lineStatusPending(uart)) return iirLineStatus;
  if (uart.ier & ierReceivedData) {
    if (receivedDataPending(uart)) return iirReceivedData;
    if (fifoMode(uart) && uart.timeoutIndicated) return iirCharacterTimeout;
  }
  if ((uart.ier & ierThrEmpty) && uart.threInterrupt) return iirThrEmpty;
  if ((uart.ier & ierModemStatus) && (uart.msr & msrDeltaBits)) return iirModemStatus;
  return iirNoInterrupt;
}

uint8_t fifoBits(const Uart& uart) {
  if (!fifoMode(uart)) return 0;
  return uart.type == UartType::uart16550A ? iirFifoUsable : iirFifoUnusable;
}

uint8_t readInterruptId(Uart& uart) {
  const uint8_t value = interruptIdentification(uart);
  // Only a read that reports THRE clears it; with a higher cause pending it stays.
  if ((value & iirCauseMask) == iirThrEmpty) uart.threInterrupt = false;
  return value;
}

uint8_t readLineStatus(Uart& uart) {
  uint8_t value = uart.lsrErrors;
  if (uart.receiver.count != 0) value |= lsrDataReady;
  if (uart.transmitter.count == 0) {
    value |= lsrThrEmpty;
    if (!uart.shifting) value |= lsrTransmitterEmpty;
  }
  if (fifoMode(uart) && receiverHoldsErrors(uart)) value |= lsrFifoError;
  uart.lsrErrors = 0;
  return value;
}

uint8_t readModemStatus(Uart& uart) {
  // NOTE: the read does not ask the line itself. The machine follows the line's
  // inputs at every step, before the CPU takes interrupts, so a change has raised its
  // modem status interrupt (when enabled) before any read can see it and clear it,
  // as on the chip, where the interrupt comes with the change.
  const uint8_t value = uart.msr;
  uart.msr &= static_cast<uint8_t>(~msrDeltaBits);
  return value;
}

uint8_t readScratch(const Uart& uart) {
  if (uart.type != UartType::uart8250) return uart.scr;
  // NOTE: the original 8250 has no scratch register; the read sees the idle bus.
  return uart.options.floatingBusHoldsWrite ? uart.floatingBusValue : floatingBus;
}

void writeInterruptEnable(Uart& uart, uint8_t value) {
  const uint8_t before = uart.ier;
  uart.ier = value & ierWritable;
  if (!(uart.ier & ierThrEmpty)) {
    uart.threInterrupt = false;
    return;
  }
  // Enabling THRE with the transmitter empty interrupts at once: BIOS probes and
  // drivers that kick a transmission rely on it.
  const bool newlyEnabled = !(before & ierThrEmpty);
  if (uart.transmitter.count == 0 && (newlyEnabled || uart.options.rearmThreOnEveryIerWrite)) {
    uart.threInterrupt = true;
  }
}

void writeFifoControl(Uart& uart, uint8_t value, uint64_t now) {
  if (!hasFifos(uart)) return;  // the 8250 and 16450 have no FCR
  const bool enableChanged = ((uart.fcr ^ value) & fcrEnable) != 0;
  if (!(value & fcrEnable)) {
    uart.fcr = 0;
  } else {
    uart.fcr = value & (fcrEnable | fcrDmaMode | fcrTriggerMask);
  }
  if (enableChanged || (value & fcrEnable && value & fcrClearReceive)) clearReceiver(uart, now);
  if (enableChanged || (value & fcrEnable && value & fcrClearTransmit)) clearTransmitter(uart);
}

void writeModemControl(Uart& uart, uint8_t value, uint64_t now) {
  uart.mcr = value & mcrWritable;
  followModemInputs(uart);
  applyModemOutputs(uart, now);
  applyBreak(uart, now);  // entering or leaving loopback moves a break set in LCR
}

}  // namespace

uint8_t interruptIdentification(const Uart& uart) { return fifoBits(uart) | pendingCause(uart); }

bool uartIrqOutput(const Uart& uart) {
  if (!(uart.mcr & mcrOut2)) return false;
  if ((uart.mcr & mcrLoop) && !uart.options.loopbackRaisesIrq) return false;
  return pendingCause(uart) != iirNoInterrupt;
}

uint8_t uartRead(Uart& uart, UartRegister reg, uint64_t now) {
  if (!uartAtRest(uart)) advanceUart(uart, now);
  const bool dlab = (uart.lcr & lcrDlab) != 0;
  switch (reg) {
    case UartRegister::data:
      return dlab ? uart.dll : readReceiver(uart, now);
    case UartRegister::interruptEnable:
      return dlab ? uart.dlm : uart.ier;
    case UartRegister::interruptId:
      return readInterruptId(uart);
    case UartRegister::lineControl:
      return uart.lcr;
    case UartRegister::modemControl:
      return uart.mcr;
    case UartRegister::lineStatus:
      return readLineStatus(uart);
    case UartRegister::modemStatus:
      return readModemStatus(uart);
    case UartRegister::scratch:
      return readScratch(uart);
  }
  return floatingBus;
}

void uartWrite(Uart& uart, UartRegister reg, uint8_t value, uint64_t now) {
  if (!uartAtRest(uart)) advanceUart(uart, now);
  const bool dlab = (uart.lcr & lcrDlab) != 0;
  switch (reg) {
    case UartRegister::data:
      if (dlab) uart.dll = value;
      else writeTransmitter(uart, value, now);
      return;
    case UartRegister::interruptEnable:
      if (dlab) uart.dlm = value;
      else writeInterruptEnable(uart, value);
      return;
    case UartRegister::interruptId:
      writeFifoControl(uart, value, now);
      return;
    case UartRegister::lineControl:
      uart.lcr = value;
      applyLineControl(uart, now);
      return;
    case UartRegister::modemControl:
      writeModemControl(uart, value, now);
      return;
    case UartRegister::lineStatus:
    case UartRegister::modemStatus:
      return;  // factory test only
    case UartRegister::scratch:
      if (uart.type == UartType::uart8250) uart.floatingBusValue = value;
      else uart.scr = value;
      return;
  }
}

void resetUart(Uart& uart, UartType type, uint64_t now) {
  std::shared_ptr<lines::Line> line = std::move(uart.line);
  const PortOptions options = uart.options;
  uart = Uart{};
  uart.type = type;
  uart.options = options;
  uart.receiveTimerStart = now;
  attachUartLine(uart, std::move(line), now);
  uart.msr &= msrInputBits;  // the inputs as they are, no changes to report yet
}

}  // namespace pc
