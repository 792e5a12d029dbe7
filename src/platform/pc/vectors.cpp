#include "platform/pc/vectors.h"

#include <array>

#include "platform/pc/bus.h"
#include "platform/pc/pic.h"

namespace pc {
namespace {

constexpr uint16_t masterCommandPort = masterPicWiring.portBase + static_cast<uint16_t>(PicPort::command);
constexpr uint16_t masterDataPort = masterPicWiring.portBase + static_cast<uint16_t>(PicPort::data);
constexpr uint16_t slaveCommandPort = slavePicWiring.portBase + static_cast<uint16_t>(PicPort::command);
constexpr uint16_t slaveDataPort = slavePicWiring.portBase + static_cast<uint16_t>(PicPort::data);
constexpr uint8_t cascadeBit = 1u << cascadeInput;

struct Cpu {
  std::array<platform::InterruptHandler, 256> vectors{};
  bool interruptFlag = true;
};
Cpu cpu;

void returnFromInterrupt() {}

// The level a controller is serving now: the highest-priority bit in service (the
// BIOS never rotates priorities), as a one-bit mask; 0 for none.
uint8_t levelInService(uint16_t commandPort) {
  busWrite(commandPort, ocw3Select | ocw3ReadRegister | ocw3ReadIsr);
  const uint8_t inService = busRead(commandPort);
  return static_cast<uint8_t>(inService & -inService);
}

void maskLevel(uint16_t dataPort, uint8_t level) {
  busWrite(dataPort, static_cast<uint8_t>(busRead(dataPort) | level));
}

// What the BIOS does with a hardware interrupt nobody claimed, as the PC/AT BIOS's
// handler of unexpected interrupts does: it asks the controllers which level is in
// service, masks that level in its controller's IMR so that it cannot come again (the
// IRQ stays off until a program unmasks it), and ends the interrupt, at the slave and
// the master for IRQ 8-15 (the master's cascade input stays open for the slave's other
// lines). Reached with nothing in service (a software INT to the vector) it does
// nothing. It goes through the port bus as the BIOS code would, and so leaves the
// controllers' command ports reading ISR.
// NOTE: the BIOS also notes the level in its data area (INTR_FLAG at 0040:006B);
// this machine has no BIOS data area, and nothing here reads it.
void unexpectedInterrupt() {
  uint8_t masterLevel = levelInService(masterCommandPort);
  if (masterLevel == 0) return;
  if (masterLevel == cascadeBit) {
    if (const uint8_t slaveLevel = levelInService(slaveCommandPort); slaveLevel != 0) {
      maskLevel(slaveDataPort, slaveLevel);
      busWrite(slaveCommandPort, ocw2NonSpecificEoi);
    }
    masterLevel = 0;
  }
  if (masterLevel != 0) maskLevel(masterDataPort, masterLevel);
  busWrite(masterCommandPort, ocw2NonSpecificEoi);
}

}  // namespace

platform::InterruptHandler biosHandler(uint8_t vector) {
  constexpr uint8_t master = masterPicWiring.vectorBase;
  constexpr uint8_t slave = slavePicWiring.vectorBase;
  const bool hardware = (vector >= master && vector < master + picInputs) || (vector >= slave && vector < slave + picInputs);
  return hardware ? &unexpectedInterrupt : &returnFromInterrupt;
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
