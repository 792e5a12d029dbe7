// The serial driver's one state record, shared with its interrupt handlers, and its
// tables. The operations are declared by the unit that holds each.
#pragma once

#include <array>
#include <cstdint>

#include "platform/platform.h"

inline constexpr uint16_t ringMask = 4095;
inline constexpr uint16_t rxHighWater = 3995;  // ringMask - 100
inline constexpr uint16_t rxLowWater = 3595;   // ringMask - 500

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
  std::array<uint8_t, 4096> rxBuffer{};
  std::array<uint8_t, 4096> txBuffer{};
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
