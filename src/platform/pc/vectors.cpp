#include "platform/pc/vectors.h"

#include <array>
#include <utility>

#include "platform/pc/bus.h"
#include "platform/pc/pic.h"

namespace pc {
namespace {

constexpr uint16_t masterCommandPort = masterPicWiring.portBase + static_cast<uint16_t>(PicPort::command);
constexpr uint16_t slaveCommandPort = slavePicWiring.portBase + static_cast<uint16_t>(PicPort::command);

struct Cpu {
  std::array<platform::InterruptHandler, 256> vectors{};
  bool interruptFlag = true;
};
Cpu cpu;

void returnFromInterrupt() {}

// What the BIOS does with a hardware interrupt nobody claimed: end it, so the
// controller does not stay blocked at that priority. Goes through the port bus, as
// the BIOS code would (an end of interrupt moves no device's IRQ output).
template <int irq>
void biosIrqHandler() {
  if constexpr (irq >= picInputs) busWrite(slaveCommandPort, ocw2NonSpecificEoi);
  busWrite(masterCommandPort, ocw2NonSpecificEoi);
}

template <int... irqs>
constexpr std::array<platform::InterruptHandler, irqLineCount> makeIrqHandlers(
    std::integer_sequence<int, irqs...>) {
  return {&biosIrqHandler<irqs>...};
}
constexpr std::array<platform::InterruptHandler, irqLineCount> irqHandlers =
    makeIrqHandlers(std::make_integer_sequence<int, irqLineCount>{});

}  // namespace

platform::InterruptHandler biosHandler(uint8_t vector) {
  constexpr uint8_t master = masterPicWiring.vectorBase;
  constexpr uint8_t slave = slavePicWiring.vectorBase;
  if (vector >= master && vector < master + picInputs) return irqHandlers[vector - master];
  if (vector >= slave && vector < slave + picInputs) return irqHandlers[picInputs + vector - slave];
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
