#include "platform/pc/bus.h"

#include <array>

namespace pc {
namespace {

// Two PICs and four UARTs at most; a short linear scan beats any index here.
constexpr int maxDevices = 8;

struct Bus {
  std::array<PortDevice, maxDevices> devices{};
  int count = 0;
  // The device the last access found: a driver talks to one port many times in a
  // row (its status, then its data register, for every character it sends).
  int lastFound = 0;
};
Bus bus;

// The sums are ints, so a window ending at 0xFFFF does not wrap; eight ports at 0x3F8 end before
// 0x400 and leave a neighbour there alone.
bool overlaps(const PortDevice& a, const PortDevice& b) {
  return a.base < b.base + b.size && b.base < a.base + a.size;
}

void removeAt(int index) {
  for (int i = index; i + 1 < bus.count; ++i) bus.devices[i] = bus.devices[i + 1];
  --bus.count;
}

bool decodes(const PortDevice& d, uint16_t port) { return port >= d.base && port - d.base < d.size; }

const PortDevice* deviceAt(uint16_t port) {
  // Devices never overlap (mapDevice makes sure), so the one found is the only one.
  if (bus.lastFound < bus.count && decodes(bus.devices[bus.lastFound], port)) return &bus.devices[bus.lastFound];
  for (int i = 0; i < bus.count; ++i) {
    if (!decodes(bus.devices[i], port)) continue;
    bus.lastFound = i;
    return &bus.devices[i];
  }
  return nullptr;
}

}  // namespace

void clearBus() { bus = Bus{}; }

void mapDevice(const PortDevice& device) {
  // Backwards, since removeAt moves later entries down and a forward scan would skip one.
  for (int i = bus.count - 1; i >= 0; --i) {
    if (overlaps(bus.devices[i], device)) removeAt(i);
  }
  // Tested after the removals, which may have freed a slot.
  if (bus.count == maxDevices || device.size == 0) return;
  bus.devices[bus.count++] = device;
}

void unmapDevice(uint16_t base) {
  for (int i = 0; i < bus.count; ++i) {
    if (bus.devices[i].base == base) {
      removeAt(i);
      return;
    }
  }
}

uint8_t busRead(uint16_t port) {
  const PortDevice* d = deviceAt(port);
  if (d == nullptr || d->read == nullptr) return floatingBus;
  return d->read(d->unit, static_cast<uint16_t>(port - d->base));
}

void busWrite(uint16_t port, uint8_t value) {
  const PortDevice* d = deviceAt(port);
  if (d == nullptr || d->write == nullptr) return;
  d->write(d->unit, static_cast<uint16_t>(port - d->base), value);
}

}  // namespace pc
