// The UART's far side: received characters and modem inputs from the line, modem
// outputs, break and frame format to it, and loopback, which cuts the line off.
#include <algorithm>

#include "platform/pc/uart_internal.h"

namespace pc {
namespace {

bool loopback(const Uart& uart) { return (uart.mcr & mcrLoop) != 0; }

uint8_t inputNibble(const lines::ModemInputs& inputs) {
  return static_cast<uint8_t>((inputs.cts ? msrCts : 0) | (inputs.dsr ? msrDsr : 0) |
                              (inputs.ri ? msrRi : 0) | (inputs.dcd ? msrDcd : 0));
}

// In loopback the outputs feed the inputs: RTS to CTS, DTR to DSR, OUT1 to RI,
// OUT2 to DCD.
uint8_t loopbackNibble(uint8_t mcr) {
  return static_cast<uint8_t>(((mcr & mcrRts) ? msrCts : 0) | ((mcr & mcrDtr) ? msrDsr : 0) |
                              ((mcr & mcrOut1) ? msrRi : 0) | ((mcr & mcrOut2) ? msrDcd : 0));
}

void setInputNibble(Uart& uart, uint8_t inputs) {
  const uint8_t before = uart.msr & msrInputBits;
  const uint8_t changed = before ^ inputs;
  if (changed == 0) return;  // followed at every step: mostly nothing has moved
  uint8_t deltas = 0;
  if (changed & msrCts) deltas |= msrDeltaCts;
  if (changed & msrDsr) deltas |= msrDeltaDsr;
  if (changed & msrDcd) deltas |= msrDeltaDcd;
  if ((before & msrRi) && !(inputs & msrRi)) deltas |= msrTrailingRi;  // trailing edge only
  uart.msr = static_cast<uint8_t>(inputs | (uart.msr & msrDeltaBits) | deltas);
}

void readModemInputs(Uart& uart) {
  if (uart.line == nullptr) {
    uart.lineInputs = {};
    return;
  }
  uart.lineInputs = uart.line->modemInputs();
  if (uart.lineClosed) uart.lineInputs.dcd = false;  // a line gone for good has no carrier
}

// In loopback the line input is disconnected: what arrives from the line then is lost,
// and the line is still read so that its closing is seen.
void loseLineInput(Uart& uart, uint64_t now) {
  for (;;) {
    lines::Received received;
    const lines::ReadResult result = uart.line->read(received, now);
    if (result == lines::ReadResult::closed) uart.lineClosed = true;
    if (result != lines::ReadResult::good) return;
  }
}

void takeReceived(Uart& uart, uint64_t now) {
  if (uart.line == nullptr || uart.lineClosed) return;
  if (loopback(uart)) {
    loseLineInput(uart, now);
    return;
  }
  while (uart.options.allowOverrun || receiverHasRoom(uart)) {
    lines::Received received;
    const lines::ReadResult result = uart.line->read(received, now);
    if (result == lines::ReadResult::closed) uart.lineClosed = true;
    if (result != lines::ReadResult::good) return;
    uint8_t errors = 0;
    if (received.marks & lines::receivedParityError) errors |= lsrParityError;
    if (received.marks & lines::receivedFramingError) errors |= lsrFramingError;
    // NOTE: a break sets BI alone (no FE), so that a driver tells a break from a
    // framing error by the bits.
    if (received.marks & lines::receivedBreak) errors |= lsrBreak;
    receiveCharacter(uart, received.byte, errors, (received.marks & lines::receivedAfterOverrun) != 0, now);
  }
}

}  // namespace

void followModemInputs(Uart& uart) {
  setInputNibble(uart, loopback(uart) ? loopbackNibble(uart.mcr) : inputNibble(uart.lineInputs));
}

void followLineInputs(Uart& uart) {
  readModemInputs(uart);
  followModemInputs(uart);
}

void applyModemOutputs(Uart& uart, uint64_t now) {
  // In loopback the chip holds its modem outputs inactive.
  lines::ModemOutputs outputs;
  if (!loopback(uart)) {
    outputs.dtr = (uart.mcr & mcrDtr) != 0;
    outputs.rts = (uart.mcr & mcrRts) != 0;
  }
  if (outputs == uart.appliedOutputs) return;
  uart.appliedOutputs = outputs;
  if (uart.line != nullptr) uart.line->setModemOutputs(outputs, now);
}

void applyBreak(Uart& uart, uint64_t now) {
  const bool breakOn = (uart.lcr & lcrBreak) != 0;
  // In loopback the line output stays at mark; the break reaches the UART's own
  // receiver instead.
  const bool lineBreak = breakOn && !loopback(uart);
  if (lineBreak != uart.appliedBreak) {
    uart.appliedBreak = lineBreak;
    if (uart.line != nullptr) uart.line->setBreak(lineBreak);
  }
  const bool loopedBreak = breakOn && loopback(uart);
  if (loopedBreak == uart.loopedBreak) return;
  uart.loopedBreak = loopedBreak;
  uart.loopedBreakDueAt = loopedBreak ? now + characterTime(uart) : noTimedEvent;
}

void applyLineControl(Uart& uart, uint64_t now) {
  applyBreak(uart, now);
  // While DLAB is set the program is between the bytes of a new setting: the line
  // gets it only with the write that clears DLAB. A zero divisor keeps the old speed.
  if (uart.lcr & lcrDlab) return;
  const uint16_t divisor = divisorLatch(uart);
  if (divisor != 0) uart.appliedDivisor = divisor;
  const lines::FrameFormat format = frameFormatOf(uart.lcr, uart.appliedDivisor);
  if (format == uart.appliedFormat) return;
  uart.appliedFormat = format;
  if (uart.line != nullptr) uart.line->setFrameFormat(format);
}

bool putOnLine(Uart& uart, uint8_t character, uint64_t now) {
  if (loopback(uart)) {
    // The transmitter feeds the receiver; the line output stays at mark. A looped-back
    // break holds the receiver's input spacing: the character is lost in it.
    if (!uart.loopedBreak) receiveCharacter(uart, character, 0, false, uart.shiftDoneAt);
    return true;
  }
  if (uart.line == nullptr) return true;  // nothing attached: the bits go nowhere
  return uart.line->write(std::span<const uint8_t>(&character, 1), now) == 1;
}

void attachUartLine(Uart& uart, std::shared_ptr<lines::Line> line, uint64_t now) {
  uart.line = std::move(line);
  uart.lineClosed = false;
  uart.appliedFormat = frameFormatOf(uart.lcr, uart.appliedDivisor);
  if (uart.line != nullptr) {
    uart.line->setFrameFormat(uart.appliedFormat);
    uart.line->setModemOutputs(uart.appliedOutputs, now);
    uart.line->setBreak(uart.appliedBreak);
  }
  readModemInputs(uart);
  followModemInputs(uart);
  advanceUart(uart, now);
}

// NOTE: uartAtRest (uart.h) must name every state in which this does something.
void advanceUart(Uart& uart, uint64_t now) {
  if (uart.shifting || uart.transmitter.count != 0) advanceTransmitter(uart, now);
  if (now >= uart.loopedBreakDueAt) {
    // Held for a character time: a break character, once for the whole break.
    uart.loopedBreakDueAt = noTimedEvent;
    receiveCharacter(uart, 0x00, lsrBreak, false, now);
  }
  checkReceiveTimeout(uart, now);
}

void takeFromLine(Uart& uart, uint64_t now) {
  if (uart.type == UartType::none) return;
  takeReceived(uart, now);
  followLineInputs(uart);
  checkReceiveTimeout(uart, now);
}

uint64_t nextUartEvent(const Uart& uart) {
  uint64_t next = uart.loopedBreakDueAt;
  if (uart.shifting) {
    if (uart.shiftedOut) next = std::min(next, uart.shiftDoneAt);
  } else if (uart.transmitter.count != 0) {
    next = std::min(next, uart.nextMoveAt);
  }
  return std::min(next, receiveTimeoutAt(uart));
}

}  // namespace pc
