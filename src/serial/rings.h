// The foreground side of the receive and transmit rings.
#pragma once

#include <cstdint>

bool rxAvailable();
// Takes the oldest received byte; raises RTS again once the ring has room.
uint8_t readByte();
// Empties the receive ring and raises RTS.
void flushReceive();
// Switches the THRE interrupt off and empties the transmit ring.
void flushTransmit();
// Puts the bytes in the transmit ring and lets the THRE interrupt send them.
void enqueueTransmit(const uint8_t* bytes, uint16_t count);
