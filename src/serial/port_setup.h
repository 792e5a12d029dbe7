// The port table, the line set-up (the open) and the modem control lines.
#pragma once

#include <cstdint>

// Every field of serialPort back to its start value, and the port table filled.
void resetDriver();
void initPortTable();
// isOpen false, rxCount 0.
void clearOpenState();
// The start-up of a remote run: the caller's port opened at its speed, 8N1 with RTS/CTS
// flow control, and the UART's type reported on the local screen.
void startRemotePort();
void setSpeed(uint16_t speed);
// Releases the port and opens it again with serialPort's configuration.
void applyLineSettings();
void openPort(uint8_t port, uint8_t speedIndex, char parity, uint8_t dataCode, uint8_t stopCode);
// LCR and the divisor latch.
void setLineControl(uint8_t lineControl, uint8_t speedIndex);
// Raises DTR (on) or drops it; read, modify and write of MCR.
void setDtr(bool on);
void raiseRtsForFlowControl();
