// The interrupt and port calls: the vector table, the CPU's interrupt flag and byte
// I/O at an address, each a platform call like any other.
#include "platform/calls/call_step.h"
#include "platform/calls/line_opening.h"
#include "platform/pc/machine.h"
#include "platform/pc/vectors.h"
#include "platform/platform.h"

namespace platform {

InterruptHandler getVector(uint8_t vector) {
  beginCall();
  return pc::vectorHandler(vector);
}

void setVector(uint8_t vector, InterruptHandler handler) {
  beginCall();
  pc::installHandler(vector, handler);
}

void disableInterrupts() {
  beginCall();
  pc::setCpuInterruptFlag(false);
}

// NOTE: the CPU takes an interrupt pending at STI only after the next instruction;
// here it is taken within this call, which for a program whose next step is a
// platform call anyway comes to the same.
void enableInterrupts() {
  beginCall();
  pc::setCpuInterruptFlag(true);
  pc::deliverInterrupts();
}

uint8_t inPort(uint16_t port) {
  const uint64_t now = beginTimedCall();
  return pc::readPort(port, now);
}

void outPort(uint16_t port, uint8_t value) {
  const uint64_t now = beginTimedCall();
  pc::writePort(port, value, now);
  // The driver's open raises DTR: the port's line is opened now.
  openRequestedLines();
}

}  // namespace platform
