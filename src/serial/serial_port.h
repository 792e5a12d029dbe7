// The serial driver's one state record, shared with its interrupt handlers, and its
// tables. The operations are declared by the unit that holds each.
#pragma once

#include <array>
#include <cstdint>

#include "platform/platform.h"

// The receive and transmit rings: a power of two, so an index wraps by masking.
inline constexpr uint16_t ringSize = 4096;
static_assert((ringSize & (ringSize - 1)) == 0, "a ring index wraps by masking");
// A ring keeps one slot free, so a full ring is told from an empty one: it holds at
// most ringMask bytes.
inline constexpr uint16_t ringMask = ringSize - 1;
// Under flow control RTS drops with 100 bytes of room left, for what the far side's
// modem sends before it sees the drop and stops.
inline constexpr uint16_t rxHighWater = ringMask - 100;
// RTS rises again when reading has brought the count 400 bytes below the drop, so
// the two marks never want opposite changes at once.
inline constexpr uint16_t rxLowWater = ringMask - 500;

struct PortTableRow {
  uint16_t baseAddress;
  uint8_t irq;
  uint8_t vector;
};

// The flags, indexes, counts and counters the interrupt handler writes are volatile:
// the handler can run at any platform call, and the compiler must neither cache nor
// reorder them across it. The ring buffers are not: a slot is taken only after the
// volatile index or count that covers it has been read, and the handler runs only
// inside platform calls, which the compiler cannot see through.
struct SerialPort {
  // Configuration, set by startRemotePort.
  uint8_t portNumber = 0;
  int32_t lineSpeed = 0;
  char parityLetter = 0;
  int16_t dataBits = 0;
  int16_t stopBits = 0;
  volatile bool flowControl = false;
  bool chainForeignIrq = false;
  bool hangUpOnRelease = false;
  bool bufferedTransmit = false;

  // Open port.
  bool isOpen = false;
  uint8_t currentPort = 0;
  uint16_t irqLine = 0;
  uint16_t baseAddress = 0;
  // The register addresses; dllReg, dlmReg and fcrReg share the address of the one
  // before them.
  uint16_t dataReg = 0, dllReg = 0, ierReg = 0, dlmReg = 0, iirReg = 0, fcrReg = 0, lcrReg = 0,
           mcrReg = 0, lsrReg = 0, msrReg = 0;
  platform::InterruptHandler previousHandler = nullptr;
  volatile uint8_t lastMsr = 0;
  volatile bool rtsRaised = false;

  // UART type.
  bool is8250 = false, is16450 = false, is16550 = false, is16550A = false, hasFifo = false;

  // The port as found.
  bool savedValid = false;
  uint8_t savedMcr = 0, savedIer = 0, savedLcr = 0, savedDlm = 0, savedDll = 0;
  uint8_t savedPicBit = 0;
  std::array<uint8_t, 9> sharedSavedMcr{};     // by port number 1-8
  std::array<bool, 9> sharedOut2Taken{};       // by port number 1-8

  // Rings.
  std::array<uint8_t, ringSize> rxBuffer{};
  std::array<uint8_t, ringSize> txBuffer{};
  volatile uint16_t rxHead = 0, rxTail = 0, rxCount = 0;
  volatile uint16_t txHead = 0, txTail = 0, txCount = 0;

  // Statistics, wrapping.
  volatile uint16_t rxBytes = 0, txBytes = 0, overrunErrors = 0, parityErrors = 0,
                    framingErrors = 0, otherLineErrors = 0, modemStatusEvents = 0,
                    foreignIrqs = 0;
};

extern SerialPort serialPort;
// By port number 1-8 (row 0 unused).
extern std::array<PortTableRow, 9> portTable;
extern const std::array<uint16_t, 10> divisorTable;
