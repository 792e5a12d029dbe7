// The interrupt and port calls: the vector table, the CPU's interrupt flag and byte
// I/O at an address, each a platform call like any other.
#include "platform/core.h"
#include "platform/machine_clock.h"
#include "platform/pc/machine.h"
#include "platform/pc/vectors.h"

namespace platform {

InterruptHandler getVector(uint8_t vector) {
  core::enter();
  return pc::vectorHandler(vector);
}

void setVector(uint8_t vector, InterruptHandler handler) {
  core::enter();
  pc::installHandler(vector, handler);
}

void disableInterrupts() {
  core::enter();
  pc::setCpuInterruptFlag(false);
}

// NOTE: the CPU takes an interrupt pending at STI only after the next instruction;
// here it is taken within this call, which for a program whose next step is a
// platform call anyway comes to the same.
void enableInterrupts() {
  core::enter();
  pc::setCpuInterruptFlag(true);
  pc::deliverInterrupts();
}

uint8_t inPort(uint16_t port) {
  core::enter();
  return pc::readPort(port, machineMicros());
}

void outPort(uint16_t port, uint8_t value) {
  core::enter();
  pc::writePort(port, value, machineMicros());
}

}  // namespace platform
