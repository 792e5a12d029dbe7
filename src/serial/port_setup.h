// The port table and the line set-up (the open).
#pragma once

#include <cstdint>

// Every field of serialPort back to its start value, and the port table filled.
void resetDriver();
void initPortTable();
// isOpen false, rxCount 0.
void clearOpenState();
// The start-up of a remote run: COM `port` opened at `speed`, 8N1 with RTS/CTS flow
// control, and the UART's type reported on the local screen. Ends the program (1)
// when the port has no address.
void startRemotePort(uint8_t port, uint16_t speed);
void setSpeed(uint16_t speed);
// Releases the port and opens it again with serialPort's configuration.
void applyLineSettings();
void openPort(uint8_t port, uint8_t speedIndex, char parity, uint8_t dataCode, uint8_t stopCode);
// LCR and the divisor latch.
void setLineControl(uint8_t lineControl, uint8_t speedIndex);
