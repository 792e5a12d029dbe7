// Port table, line set-up and the modem control lines.
#include "serial/serial_port.h"

SerialPort serialPort;
std::array<PortTableRow, 9> portTable{};
const std::array<uint16_t, 10> divisorTable{1047, 384, 96, 48, 24, 12, 6, 3, 2, 1};

void resetDriver() {}
void initPortTable() {}
void clearOpenState() {}
void startRemotePort() {}
void setSpeed(uint16_t) {}
void applyLineSettings() {}
void openPort(uint8_t, uint8_t, char, uint8_t, uint8_t) {}
void setLineControl(uint8_t, uint8_t) {}
void setDtr(uint8_t) {}
void raiseRtsForFlowControl() {}
void detectUart() {}
void disableFifo() {}
bool rxAvailable() { return false; }
uint8_t readByte() { return 0; }
void flushReceive() {}
void flushTransmit() {}
void enqueueTransmit(const uint8_t*, uint16_t) {}
void sendString(const CountedString&) {}
void sendBytes(const uint8_t*, uint16_t) {}
void sendPolled(const uint8_t*, uint16_t) {}
bool waitForCts(uint16_t) { return false; }
void ctsStallWait() {}
void releasePort(bool, bool, bool, bool) {}
void closePort(bool) {}
