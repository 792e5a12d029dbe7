// The PC's I/O port bus: a byte in or out at a 16-bit address, routed to the device
// that decodes that address. An address no device decodes reads 0xFF (the pulled-up
// data lines of an idle ISA bus) and ignores writes. Internal to the emulated PC.
#pragma once

#include <cstdint>

namespace pc {

// A device's window of consecutive ports. `unit` tells instances of one device kind
// apart (which PIC, which COM port); the offset is relative to `base`.
struct PortDevice {
  uint16_t base = 0;
  uint16_t size = 0;
  int unit = 0;
  uint8_t (*read)(int unit, uint16_t offset) = nullptr;
  void (*write)(int unit, uint16_t offset, uint8_t value) = nullptr;
};

inline constexpr uint8_t floatingBus = 0xFF;

// Removes every device.
void clearBus();
// Adds a device; a window that overlaps one already mapped replaces it.
void mapDevice(const PortDevice& device);
// Removes the device whose window starts at `base`, if any.
void unmapDevice(uint16_t base);

uint8_t busRead(uint16_t port);
void busWrite(uint16_t port, uint8_t value);

}  // namespace pc
