// The UART's receiver (RBR or the RX FIFO, errors, overrun, the character time-out)
// and transmitter (THR or the TX FIFO, the shift register, pacing).
#include "platform/pc/uart_internal.h"

namespace pc {
namespace {

constexpr uint8_t characterErrorBits = lsrParityError | lsrFramingError | lsrBreak;

int receiverCapacity(const Uart& uart) { return fifoMode(uart) ? fifoDepth : 1; }
int transmitterCapacity(const Uart& uart) { return fifoMode(uart) ? fifoDepth : 1; }

template <typename T>
T& slotAt(Fifo<T>& fifo, int position) {
  return fifo.slots[(fifo.head + position) % fifoDepth];
}

template <typename T>
const T& slotAt(const Fifo<T>& fifo, int position) {
  return fifo.slots[(fifo.head + position) % fifoDepth];
}

template <typename T>
void push(Fifo<T>& fifo, const T& value) {
  slotAt(fifo, fifo.count) = value;
  ++fifo.count;
}

template <typename T>
T pop(Fifo<T>& fifo) {
  T value = fifo.slots[fifo.head];
  fifo.head = static_cast<uint8_t>((fifo.head + 1) % fifoDepth);
  --fifo.count;
  return value;
}

// The errors of the character at the head show in LSR once it gets there: in FIFO
// mode PE, FE and BI describe the byte the next RBR read returns.
void headReached(Uart& uart) {
  if (uart.receiver.count != 0) uart.lsrErrors |= uart.receiver.slots[uart.receiver.head].errors;
}

uint64_t bitTime(const Uart& uart) {
  const uint16_t divisor = divisorLatch(uart);
  const uint64_t effective = divisor != 0 ? divisor : uart.appliedDivisor;
  return (effective * 1'000'000u + uartClockDivisorBase - 1) / uartClockDivisorBase;
}

}  // namespace

uint64_t characterTime(const Uart& uart) {
  const uint16_t divisor = divisorLatch(uart);
  return characterMicros(uart.lcr, divisor != 0 ? divisor : uart.appliedDivisor);
}

void receiveCharacter(Uart& uart, uint8_t byte, uint8_t errors, bool afterOverrun, uint64_t now) {
  if (afterOverrun) uart.lsrErrors |= lsrOverrun;
  const ReceivedCharacter character{byte, static_cast<uint8_t>(errors & characterErrorBits)};
  if (uart.receiver.count < receiverCapacity(uart)) {
    push(uart.receiver, character);
    if (uart.receiver.count == 1) headReached(uart);
  } else if (fifoMode(uart)) {
    // A full FIFO keeps what it has; the new character is lost.
    uart.lsrErrors |= lsrOverrun;
    return;
  } else {
    // Without a FIFO the new character overwrites the unread one.
    uart.lsrErrors |= lsrOverrun;
    uart.receiver.slots[uart.receiver.head] = character;
    headReached(uart);
  }
  uart.timeoutIndicated = false;
  uart.receiveTimerStart = now;
}

uint8_t readReceiver(Uart& uart, uint64_t now) {
  if (uart.receiver.count == 0) return uart.rbr;
  uart.rbr = pop(uart.receiver).byte;
  headReached(uart);
  uart.timeoutIndicated = false;
  uart.receiveTimerStart = now;
  return uart.rbr;
}

void clearReceiver(Uart& uart, uint64_t now) {
  uart.receiver = {};
  uart.timeoutIndicated = false;
  uart.receiveTimerStart = now;
}

bool receiverHasRoom(const Uart& uart) { return uart.receiver.count < receiverCapacity(uart); }

bool receiverHoldsErrors(const Uart& uart) {
  for (int i = 0; i < uart.receiver.count; ++i) {
    if (slotAt(uart.receiver, i).errors != 0) return true;
  }
  return false;
}

uint64_t receiveTimeoutAt(const Uart& uart) {
  // The empty receiver first: it is the common case, and the cheapest to ask.
  if (uart.receiver.count == 0 || uart.timeoutIndicated || !fifoMode(uart)) return noTimedEvent;
  return uart.receiveTimerStart + 4 * characterTime(uart);
}

void checkReceiveTimeout(Uart& uart, uint64_t now) {
  if (now >= receiveTimeoutAt(uart)) uart.timeoutIndicated = true;
}

void writeTransmitter(Uart& uart, uint8_t value, uint64_t now) {
  uart.threInterrupt = false;
  // An idle transmitter takes a byte into its shift register about one bit time
  // after the write, so THRE comes back almost at once (at once when unpaced).
  if (!uart.shifting && uart.transmitter.count == 0) {
    uart.nextMoveAt = now + (uart.options.pace ? bitTime(uart) : 0);
  }
  if (uart.transmitter.count < transmitterCapacity(uart)) {
    push(uart.transmitter, value);
  } else if (!fifoMode(uart)) {
    // NOTE: THR written while still full: the new byte replaces the waiting one.
    uart.transmitter.slots[uart.transmitter.head] = value;
  }
  // A 17th byte into a full FIFO has no status bit to report it: it is dropped.
  advanceTransmitter(uart, now);
}

void clearTransmitter(Uart& uart) {
  uart.transmitter = {};
  uart.threInterrupt = true;  // a TX FIFO reset sets THRE: an emptying like any other
}

void advanceTransmitter(Uart& uart, uint64_t now) {
  for (;;) {
    if (uart.shifting) {
      if (!uart.shiftedOut) {
        if (!putOnLine(uart, uart.shiftCharacter, now)) return;  // the line is full: hold
        uart.shiftedOut = true;
      }
      if (now < uart.shiftDoneAt) return;
      uart.shifting = false;
      uart.nextMoveAt = uart.shiftDoneAt;  // a waiting character follows the stop bit at once
    }
    if (uart.transmitter.count == 0 || now < uart.nextMoveAt) return;
    uart.shiftCharacter = pop(uart.transmitter);
    uart.shifting = true;
    uart.shiftedOut = false;
    uart.shiftDoneAt = uart.nextMoveAt + (uart.options.pace ? characterTime(uart) : 0);
    // The last waiting byte moved into the shift register: THR (or the FIFO) is empty.
    if (uart.transmitter.count == 0) uart.threInterrupt = true;
  }
}

uint64_t characterMicros(uint8_t lcr, uint16_t divisor) {
  const int dataBits = 5 + (lcr & lcrWordLengthMask);
  const int parityBits = (lcr & lcrParityEnable) ? 1 : 0;
  int stopHalfBits = 2;
  if (lcr & lcrStopBits) stopHalfBits = dataBits == 5 ? 3 : 4;
  const uint64_t halfBits = 2 * (1 + dataBits + parityBits) + stopHalfBits;
  // One bit lasts divisor / 115200 s.
  return (halfBits * divisor * 1'000'000u + 2 * uartClockDivisorBase - 1) / (2 * uartClockDivisorBase);
}

lines::FrameFormat frameFormatOf(uint8_t lcr, uint16_t divisor) {
  lines::FrameFormat format;
  format.bitsPerSecond = uartClockDivisorBase / (divisor != 0 ? divisor : 1);
  format.dataBits = static_cast<uint8_t>(5 + (lcr & lcrWordLengthMask));
  if (lcr & lcrStopBits) {
    format.stopBits = format.dataBits == 5 ? lines::StopBits::oneAndHalf : lines::StopBits::two;
  } else {
    format.stopBits = lines::StopBits::one;
  }
  if (!(lcr & lcrParityEnable)) {
    format.parity = lines::Parity::none;
  } else if (lcr & lcrStickParity) {
    format.parity = (lcr & lcrEvenParity) ? lines::Parity::space : lines::Parity::mark;
  } else {
    format.parity = (lcr & lcrEvenParity) ? lines::Parity::even : lines::Parity::odd;
  }
  return format;
}

}  // namespace pc
