// One 8250-family UART as a PC COM adapter carries it: the 8250 (no scratch register),
// the 16450, the 16550 (FIFOs that work but that IIR reports as not usable) and the
// 16550A (16-byte FIFOs with trigger levels and the character time-out). Register
// behaviour after the TL16C550C data sheet and the IBM asynchronous adapter; the far
// side is a lines::Line. Internal to the emulated PC.
//
// Time enters as a parameter (machine microseconds) so that character times, the
// receive time-out and paced transmission are plain functions of the state.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "platform/line/line.h"
#include "platform/pc/bus.h"
#include "platform/pc/com_ports.h"

namespace pc {

enum class UartRegister : uint16_t {
  data = 0,             // RBR read, THR write; DLL while DLAB
  interruptEnable = 1,  // IER; DLM while DLAB
  interruptId = 2,      // IIR read, FCR write (16550 family only)
  lineControl = 3,
  modemControl = 4,
  lineStatus = 5,
  modemStatus = 6,
  scratch = 7,
};
inline constexpr uint16_t uartPortCount = 8;

inline constexpr uint8_t ierReceivedData = 0x01;  // also the FIFO character time-out
inline constexpr uint8_t ierThrEmpty = 0x02;
inline constexpr uint8_t ierLineStatus = 0x04;
inline constexpr uint8_t ierModemStatus = 0x08;
inline constexpr uint8_t ierWritable = 0x0F;  // bits 4-7 read 0

inline constexpr uint8_t iirNoInterrupt = 0x01;
inline constexpr uint8_t iirCauseMask = 0x0F;
inline constexpr uint8_t iirLineStatus = 0x06;
inline constexpr uint8_t iirReceivedData = 0x04;
inline constexpr uint8_t iirCharacterTimeout = 0x0C;
inline constexpr uint8_t iirThrEmpty = 0x02;
inline constexpr uint8_t iirModemStatus = 0x00;
inline constexpr uint8_t iirFifoUsable = 0xC0;    // 16550A with FIFOs on
inline constexpr uint8_t iirFifoUnusable = 0x80;  // 16550 with FIFOs on

inline constexpr uint8_t fcrEnable = 0x01;  // must be set for the other bits to act
inline constexpr uint8_t fcrClearReceive = 0x02;
inline constexpr uint8_t fcrClearTransmit = 0x04;
inline constexpr uint8_t fcrDmaMode = 0x08;  // pins only
inline constexpr uint8_t fcrTriggerMask = 0xC0;

inline constexpr uint8_t lcrWordLengthMask = 0x03;  // 5 + value data bits
inline constexpr uint8_t lcrStopBits = 0x04;        // 1.5 with 5-bit words, else 2
inline constexpr uint8_t lcrParityEnable = 0x08;
inline constexpr uint8_t lcrEvenParity = 0x10;
inline constexpr uint8_t lcrStickParity = 0x20;  // with even: space, without: mark
inline constexpr uint8_t lcrBreak = 0x40;
inline constexpr uint8_t lcrDlab = 0x80;

inline constexpr uint8_t mcrDtr = 0x01;
inline constexpr uint8_t mcrRts = 0x02;
inline constexpr uint8_t mcrOut1 = 0x04;  // unused on PC adapters; RI in loopback
inline constexpr uint8_t mcrOut2 = 0x08;  // PC adapters: gates INTR onto the IRQ line
inline constexpr uint8_t mcrLoop = 0x10;
inline constexpr uint8_t mcrWritable = 0x1F;  // bits 5-7 read 0

inline constexpr uint8_t lsrDataReady = 0x01;
inline constexpr uint8_t lsrOverrun = 0x02;
inline constexpr uint8_t lsrParityError = 0x04;
inline constexpr uint8_t lsrFramingError = 0x08;
inline constexpr uint8_t lsrBreak = 0x10;
inline constexpr uint8_t lsrThrEmpty = 0x20;
inline constexpr uint8_t lsrTransmitterEmpty = 0x40;
inline constexpr uint8_t lsrFifoError = 0x80;  // an errored byte still in the RX FIFO
inline constexpr uint8_t lsrErrorBits = lsrOverrun | lsrParityError | lsrFramingError | lsrBreak;

inline constexpr uint8_t msrDeltaCts = 0x01;
inline constexpr uint8_t msrDeltaDsr = 0x02;
inline constexpr uint8_t msrTrailingRi = 0x04;  // RI went from on to off
inline constexpr uint8_t msrDeltaDcd = 0x08;
inline constexpr uint8_t msrDeltaBits = 0x0F;
inline constexpr uint8_t msrInputBits = 0xF0;  // the live CTS, DSR, RI and DCD
inline constexpr uint8_t msrCts = 0x10;
inline constexpr uint8_t msrDsr = 0x20;
inline constexpr uint8_t msrRi = 0x40;
inline constexpr uint8_t msrDcd = 0x80;

inline constexpr int fifoDepth = 16;
inline constexpr uint32_t uartClockDivisorBase = 115200;  // 1.8432 MHz / 16

// A received character with the error bits (lsrParityError, lsrFramingError,
// lsrBreak) it carries until it reaches the head of the receiver.
struct ReceivedCharacter {
  uint8_t byte = 0;
  uint8_t errors = 0;
};

// A machine time that never comes: nothing is due.
inline constexpr uint64_t noTimedEvent = UINT64_MAX;

template <typename T>
struct Fifo {
  std::array<T, fifoDepth> slots{};
  uint8_t head = 0;   // oldest entry
  uint8_t count = 0;
};

struct Uart {
  UartType type = UartType::none;
  PortOptions options;

  // The registers as the program sees them, each stored once.
  uint8_t ier = 0;
  uint8_t lcr = 0;
  uint8_t mcr = 0;
  uint8_t msr = 0;  // high nibble: the live inputs; low nibble: deltas since the last read
  uint8_t fcr = 0;  // enable, DMA mode and trigger bits as last written
  uint8_t dll = 12;  // not reset by the chip; power-on value 9600 bit/s
  uint8_t dlm = 0;
  uint8_t scr = 0;
  // LSR's latched error bits (OE, PE, FE, BI); DR, THRE, TEMT and bit 7 follow the
  // receiver and transmitter and are computed when LSR is read.
  uint8_t lsrErrors = 0;
  // What RBR shows: the character last taken from the receiver.
  uint8_t rbr = 0;

  // The receiver: RBR alone (capacity 1) or the 16-byte FIFO.
  Fifo<ReceivedCharacter> receiver;
  // Set when the FIFO's character time-out has expired; cleared by a read or a new byte.
  bool timeoutIndicated = false;
  // Machine time from which the character time-out counts: the last byte in or out.
  uint64_t receiveTimerStart = 0;

  // The transmitter: THR alone (capacity 1) or the 16-byte FIFO, then the shift register.
  Fifo<uint8_t> transmitter;
  // The THRE interrupt latch: set by an emptying of THR/FIFO or by enabling it while
  // empty, cleared by a THR write or an IIR read that reported it. Without the latch
  // an IIR read could not clear THRE while THR stays empty (an interrupt storm).
  bool threInterrupt = false;
  bool shifting = false;          // the shift register holds a character
  bool shiftedOut = false;        // ... and it has reached the line (or the receiver)
  uint8_t shiftCharacter = 0;
  uint64_t shiftDoneAt = 0;       // machine time its stop bit ends (paced mode)
  uint64_t nextMoveAt = 0;        // machine time the next waiting byte may enter it

  // A break set in LCR while in loopback holds the receiver's input spacing: once it
  // has lasted a character time the receiver takes a break character. The time it
  // does, or noTimedEvent when no looped-back break is on or it was received.
  bool loopedBreak = false;
  uint64_t loopedBreakDueAt = noTimedEvent;

  // On the 8250, what a write to offset 7 left on the floating bus.
  uint8_t floatingBusValue = floatingBus;

  // The far side and what it has been given, so only changes reach it.
  std::shared_ptr<lines::Line> line;
  lines::ModemInputs lineInputs;
  bool lineClosed = false;
  lines::FrameFormat appliedFormat;
  uint16_t appliedDivisor = 12;
  lines::ModemOutputs appliedOutputs;
  bool appliedBreak = false;
};

// Power-on state of a UART of the given type; the line stays attached and is told
// the reset outputs and frame format.
void resetUart(Uart& uart, UartType type, uint64_t now);
void attachUartLine(Uart& uart, std::shared_ptr<lines::Line> line, uint64_t now);

uint8_t uartRead(Uart& uart, UartRegister reg, uint64_t now);
void uartWrite(Uart& uart, UartRegister reg, uint8_t value, uint64_t now);

// The interrupt output computation: the highest-priority enabled cause as IIR shows
// it, with the FIFO bits.
uint8_t interruptIdentification(const Uart& uart);
// INTR as it reaches the adapter's IRQ line: a cause pending and OUT2 set.
bool uartIrqOutput(const Uart& uart);
// OUT2 clear holds the adapter's IRQ line low whatever is pending: the machine asks
// this inline, at every step and port access, before the whole computation (most
// ports are never opened, and their OUT2 stays clear).
inline bool uartOut2Set(const Uart& uart) { return (uart.mcr & mcrOut2) != 0; }

// The UART's own time: the transmitter moved on (what is due goes onto the line), the
// receive time-out and a looped-back break checked. In memory only.
void advanceUart(Uart& uart, uint64_t now);
// Nothing in the transmitter, nothing received, no looped-back break coming: then
// advanceUart has nothing to do at any time. Asked inline before it at every step,
// since most ports are idle at most steps.
inline bool uartAtRest(const Uart& uart) {
  return !uart.shifting && uart.transmitter.count == 0 && uart.receiver.count == 0 &&
         uart.loopedBreakDueAt == noTimedEvent;
}
// The inputs of MSR follow the line's modem inputs (or MCR in loopback), with delta
// bits. In memory only: a line reports them without a system call.
void followLineInputs(Uart& uart);
// The receiving half of a service step, after the line's own: received bytes from the
// line while the UART has room (lost in loopback), the modem inputs, the time-out.
void takeFromLine(Uart& uart, uint64_t now);
// The machine time of the UART's next change by time alone: a character moving on in
// the paced transmitter, the last stop bit ending, the character time-out, a
// looped-back break completing. noTimedEvent when none is coming; a transmitter
// held by a line that takes nothing waits for the line, not for a time.
uint64_t nextUartEvent(const Uart& uart);

// Pure conversions.
lines::FrameFormat frameFormatOf(uint8_t lcr, uint16_t divisor);
// One character (start, data, parity, stop bits) at the divisor, in microseconds.
uint64_t characterMicros(uint8_t lcr, uint16_t divisor);
// The receive trigger level of an FCR value: 1, 4, 8 or 14.
int receiveTriggerLevel(uint8_t fcr);

}  // namespace pc
