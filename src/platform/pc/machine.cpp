// Placeholder machine with no devices, until the emulated hardware lands.
#include "platform/pc/machine.h"

#include "platform/platform.h"

namespace pc {
std::string configureFromEnvironment() { return {}; }
void resetMachine() {}
void deliverInterrupts() {}
void serviceLines(bool) {}
void addPollDescriptors(std::vector<pollfd>&) {}
void shutdownMachine() {}
}  // namespace pc

namespace platform {
InterruptHandler getVector(uint8_t) { return nullptr; }
void setVector(uint8_t, InterruptHandler) {}
void disableInterrupts() {}
void enableInterrupts() {}
uint8_t inPort(uint16_t) { return 0xFF; }
void outPort(uint16_t, uint8_t) {}
}  // namespace platform
