// Register bits and interrupt-controller ports that the driver's files share.
// Internal to the serial driver.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "serial/serial_port.h"

namespace uart {

inline constexpr uint8_t ierReceivedData = 0x01;
inline constexpr uint8_t ierThre = 0x02;
inline constexpr uint8_t ierLineStatus = 0x04;
inline constexpr uint8_t ierModemStatus = 0x08;

inline constexpr uint8_t iirNoInterrupt = 0x01;
inline constexpr uint8_t iirCauseMask = 0x06;
inline constexpr uint8_t iirModemStatus = 0x00;
inline constexpr uint8_t iirThre = 0x02;
inline constexpr uint8_t iirReceivedData = 0x04;
inline constexpr uint8_t iirLineStatus = 0x06;

inline constexpr uint8_t lcrDlab = 0x80;

inline constexpr uint8_t mcrDtr = 0x01;
inline constexpr uint8_t mcrRts = 0x02;
inline constexpr uint8_t mcrOut2 = 0x08;

inline constexpr uint8_t lsrDataReady = 0x01;
inline constexpr uint8_t lsrOverrun = 0x02;
inline constexpr uint8_t lsrParity = 0x04;
inline constexpr uint8_t lsrFraming = 0x08;
inline constexpr uint8_t lsrThre = 0x20;
inline constexpr uint8_t lsrTransmitterEmpty = 0x40;  // THR (or FIFO) and shift register

inline constexpr uint8_t msrCts = 0x10;
inline constexpr uint8_t msrDcd = 0x80;

inline constexpr uint16_t mcrOffset = 4;

// The two 8259 controllers.
inline constexpr uint16_t masterCommandPort = 0x20;
inline constexpr uint16_t masterMaskPort = 0x21;
inline constexpr uint16_t slaveCommandPort = 0xA0;
inline constexpr uint16_t slaveMaskPort = 0xA1;
inline constexpr uint8_t endOfInterrupt = 0x20;

inline uint16_t maskPortFor(uint16_t irq) { return irq < 8 ? masterMaskPort : slaveMaskPort; }
inline uint8_t maskBitFor(uint16_t irq) { return static_cast<uint8_t>(1u << (irq & 7)); }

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
