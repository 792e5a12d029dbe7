#include "platform/pc/vectors.h"

#include <array>
#include <utility>

namespace pc {
namespace {

constexpr uint16_t masterCommandPort = 0x20;
constexpr uint16_t slaveCommandPort = 0xA0;
constexpr uint8_t nonSpecificEoi = 0x20;

struct Cpu {
  std::array<platform::InterruptHandler, 256> vectors{};
  bool interruptFlag = true;
};
Cpu cpu;

void returnFromInterrupt() {}

// What the BIOS does with a hardware interrupt nobody claimed: end it, so the
// controller does not stay blocked at that priority. Goes through the port bus, as
// the BIOS code would.
template <int irq>
void biosIrqHandler() {
  if constexpr (irq >= 8) platform::outPort(slaveCommandPort, nonSpecificEoi);
  platform::outPort(masterCommandPort, nonSpecificEoi);
}

template <int... irqs>
constexpr std::array<platform::InterruptHandler, 16> makeIrqHandlers(
    std::integer_sequence<int, irqs...>) {
  return {&biosIrqHandler<irqs>...};
}
constexpr std::array<platform::InterruptHandler, 16> irqHandlers =
    makeIrqHandlers(std::make_integer_sequence<int, 16>{});

}  // namespace

platform::InterruptHandler biosHandler(uint8_t vector) {
  if (vector >= masterVectorBase && vector < masterVectorBase + 8) {
    return irqHandlers[vector - masterVectorBase];
  }
  if (vector >= slaveVectorBase && vector < slaveVectorBase + 8) {
    return irqHandlers[8 + vector - slaveVectorBase];
  }
  return &returnFromInterrupt;
}

void resetVectors() {
  for (int v = 0; v < 256; ++v) cpu.vectors[v] = biosHandler(static_cast<uint8_t>(v));
  cpu.interruptFlag = true;
}

platform::InterruptHandler vectorHandler(uint8_t vector) { return cpu.vectors[vector]; }

void installHandler(uint8_t vector, platform::InterruptHandler handler) {
  cpu.vectors[vector] = handler;
}

bool cpuInterruptFlag() { return cpu.interruptFlag; }
void setCpuInterruptFlag(bool on) { cpu.interruptFlag = on; }

}  // namespace pc
