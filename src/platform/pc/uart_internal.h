// The UART's parts as its register file, data path and line side share them.
// Internal to uart*.cpp.
#pragma once

#include <cstdint>

#include "platform/pc/uart.h"

namespace pc {

// Inline: these are asked several times in every step of every port, at every
// platform call.
inline bool hasFifos(const Uart& uart) {
  return uart.type == UartType::uart16550 || uart.type == UartType::uart16550A;
}
// FIFO mode: a 16550-family chip with FCR bit 0 set.
inline bool fifoMode(const Uart& uart) { return hasFifos(uart) && (uart.fcr & fcrEnable); }
inline uint16_t divisorLatch(const Uart& uart) { return static_cast<uint16_t>(uart.dlm << 8 | uart.dll); }

// ---- data path (uart_data_path.cpp)
// A character completes at the receiver (from the line or, in loopback, from the
// transmitter).
void receiveCharacter(Uart& uart, uint8_t byte, uint8_t errors, bool afterOverrun, uint64_t now);
uint8_t readReceiver(Uart& uart, uint64_t now);
void clearReceiver(Uart& uart, uint64_t now);
bool receiverHasRoom(const Uart& uart);
bool receiverHoldsErrors(const Uart& uart);
void writeTransmitter(Uart& uart, uint8_t value, uint64_t now);
void clearTransmitter(Uart& uart);
// Moves characters from THR/FIFO through the shift register as time allows.
void advanceTransmitter(Uart& uart, uint64_t now);
// One character (start, data, parity, stop bits) at the programmed rate.
uint64_t characterTime(const Uart& uart);
// When the character time-out will be indicated: four character times after the last
// byte in or out of the RX FIFO; noTimedEvent when it is not counting.
uint64_t receiveTimeoutAt(const Uart& uart);
void checkReceiveTimeout(Uart& uart, uint64_t now);

// ---- line side (uart_line.cpp)
// MSR's input nibble from the line inputs last read, or from MCR in loopback, with
// delta bits.
void followModemInputs(Uart& uart);
// DTR and RTS to the line when they changed (both off in loopback).
void applyModemOutputs(Uart& uart, uint64_t now);
// LCR's break bit to the line, or in loopback to the UART's own receiver.
void applyBreak(Uart& uart, uint64_t now);
// After an LCR write: the break, and the frame format to the line when DLAB is clear.
void applyLineControl(Uart& uart, uint64_t now);
// The shift register's character onto the line; false when the line took nothing.
bool putOnLine(Uart& uart, uint8_t character, uint64_t now);

}  // namespace pc
