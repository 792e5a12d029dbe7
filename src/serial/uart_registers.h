// The PC's serial hardware as the driver sees it: the COM port table, the 8250
// family's register offsets and bits, and the two 8259 interrupt controllers. Every
// hardware number of the driver, and of the carrier check, is written here once. (The
// emulated PC keeps its own copy of these facts; the driver never looks at it.)
#pragma once

#include <array>
#include <cstdint>

#include "platform/platform.h"
#include "serial/serial_port.h"

namespace uart {

// ---------------------------------------------------------------- COM ports
// By port number 1-8; row 0 is unused. Rows 5 to 8 carry no address: ports that are
// not configured. COM1 and COM3 share IRQ 4, COM2 and COM4 IRQ 3.
inline constexpr std::array<PortTableRow, 9> comPortTable = {{
    {.baseAddress = 0, .irq = 0, .vector = 0},
    {.baseAddress = 0x3F8, .irq = 4, .vector = 0x0C},  // COM1
    {.baseAddress = 0x2F8, .irq = 3, .vector = 0x0B},  // COM2
    {.baseAddress = 0x3E8, .irq = 4, .vector = 0x0C},  // COM3
    {.baseAddress = 0x2E8, .irq = 3, .vector = 0x0B},  // COM4
    {.baseAddress = 0, .irq = 0, .vector = 0x08},
    {.baseAddress = 0, .irq = 0, .vector = 0x08},
    {.baseAddress = 0, .irq = 0, .vector = 0x08},
    {.baseAddress = 0, .irq = 0, .vector = 0x08},
}};

// ---------------------------------------------------------------- register offsets
// From the port's base address. Three addresses carry two registers each: the data
// register and IER give way to the divisor latch while LCR's DLAB is set, and IIR is
// FCR when written.
inline constexpr uint16_t dataOffset = 0;  // RBR when read, THR when written
inline constexpr uint16_t dllOffset = 0;
inline constexpr uint16_t ierOffset = 1;
inline constexpr uint16_t dlmOffset = 1;
inline constexpr uint16_t iirOffset = 2;
inline constexpr uint16_t fcrOffset = 2;
inline constexpr uint16_t lcrOffset = 3;
inline constexpr uint16_t mcrOffset = 4;
inline constexpr uint16_t lsrOffset = 5;
inline constexpr uint16_t msrOffset = 6;
inline constexpr uint16_t scratchOffset = 7;  // absent on the 8250

// ---------------------------------------------------------------- register bits
inline constexpr uint8_t ierNone = 0x00;
inline constexpr uint8_t ierReceivedData = 0x01;
inline constexpr uint8_t ierThre = 0x02;
inline constexpr uint8_t ierLineStatus = 0x04;
inline constexpr uint8_t ierModemStatus = 0x08;

inline constexpr uint8_t iirNoInterrupt = 0x01;  // active low: clear while a cause is pending
inline constexpr uint8_t iirCauseMask = 0x06;
inline constexpr uint8_t iirModemStatus = 0x00;
inline constexpr uint8_t iirThre = 0x02;
inline constexpr uint8_t iirReceivedData = 0x04;
inline constexpr uint8_t iirLineStatus = 0x06;
// After FCR's enable, IIR's top two bits tell the FIFO: both set on a 16550A, bit 7
// alone on a 16550 whose FIFO is not usable. The detection compares the whole byte
// against these.
inline constexpr uint8_t iirFifoUsable = 0xC0;
inline constexpr uint8_t iirFifoPresent = 0x80;

inline constexpr uint8_t fcrOff = 0x00;
inline constexpr uint8_t fcrEnable = 0x01;
inline constexpr uint8_t fcrTrigger8 = 0x80;  // receive interrupt at 8 bytes
inline constexpr uint8_t fifoDepth = 16;

inline constexpr uint8_t lcrData7 = 0x02;
inline constexpr uint8_t lcrData8 = 0x03;
inline constexpr uint8_t lcrStop2 = 0x04;
inline constexpr uint8_t lcrParityNone = 0x00;
inline constexpr uint8_t lcrParityOdd = 0x08;
inline constexpr uint8_t lcrParityEven = 0x18;
inline constexpr uint8_t lcrParityMark = 0x28;
inline constexpr uint8_t lcrParitySpace = 0x38;
inline constexpr uint8_t lcrDlab = 0x80;  // the divisor latch replaces data and IER

inline constexpr uint8_t mcrDtr = 0x01;
inline constexpr uint8_t mcrRts = 0x02;
inline constexpr uint8_t mcrOut2 = 0x08;  // on the PC, gates the UART's interrupt onto its IRQ line

inline constexpr uint8_t lsrDataReady = 0x01;
inline constexpr uint8_t lsrOverrun = 0x02;
inline constexpr uint8_t lsrParity = 0x04;
inline constexpr uint8_t lsrFraming = 0x08;
inline constexpr uint8_t lsrThre = 0x20;
inline constexpr uint8_t lsrTransmitterEmpty = 0x40;  // THR (or FIFO) and shift register

inline constexpr uint8_t msrCts = 0x10;
inline constexpr uint8_t msrDcd = 0x80;  // Data Carrier Detect

// ---------------------------------------------------------------- the two 8259s
inline constexpr uint16_t masterCommandPort = 0x20;
inline constexpr uint16_t masterMaskPort = 0x21;
inline constexpr uint16_t slaveCommandPort = 0xA0;
inline constexpr uint16_t slaveMaskPort = 0xA1;
inline constexpr uint8_t endOfInterrupt = 0x20;  // non-specific
inline constexpr uint16_t firstSlaveIrq = 8;

// A set bit in the mask port masks its IRQ.
inline uint16_t maskPortFor(uint16_t irq) { return irq < firstSlaveIrq ? masterMaskPort : slaveMaskPort; }
inline uint8_t maskBitFor(uint16_t irq) { return static_cast<uint8_t>(1u << (irq % firstSlaveIrq)); }

// ---------------------------------------------------------------- helpers
// Read, modify and write of a whole register.
inline void setBits(uint16_t port, uint8_t bits) {
  platform::outPort(port, static_cast<uint8_t>(platform::inPort(port) | bits));
}
inline void clearBits(uint16_t port, uint8_t bits) {
  platform::outPort(port, static_cast<uint8_t>(platform::inPort(port) & ~bits));
}

// Counters and counts shared with the handler wrap at 16 bits; volatile fields take
// no compound assignment, so each update is one explicit load and store.
inline void increment(volatile uint16_t& value) { value = static_cast<uint16_t>(value + 1); }
inline void decrement(volatile uint16_t& value) { value = static_cast<uint16_t>(value - 1); }
inline uint16_t nextIndex(uint16_t index) { return static_cast<uint16_t>((index + 1) & ringMask); }

}  // namespace uart
