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
void setUartType(int, UartType) {}
UartType uartType(int) { return UartType::none; }
void setPortOptions(int, const PortOptions&) {}
void attachLine(int, std::shared_ptr<lines::Line>) {}
std::shared_ptr<lines::Line> attachedLine(int) { return nullptr; }
bool interruptFlag() { return true; }
}  // namespace pc

namespace platform {
InterruptHandler getVector(uint8_t) { return nullptr; }
void setVector(uint8_t, InterruptHandler) {}
void disableInterrupts() {}
void enableInterrupts() {}
uint8_t inPort(uint16_t) { return 0xFF; }
void outPort(uint16_t, uint8_t) {}
}  // namespace platform
