// The emulated PC as the rest of the platform sees it. The door reaches the
// hardware only through platform.h's port I/O and interrupt calls.
#pragma once

#include <string>
#include <vector>

#include <poll.h>

namespace pc {

// Reads QUANDREL_COM1..4; returns an empty text, or a one-line error naming the
// variable and what it accepts.
std::string configureFromEnvironment();
// A fresh machine: PICs as the BIOS left them, UARTs per configuration, the vector
// table with its default handlers, the interrupt flag set.
void resetMachine();
// Dispatches pending unmasked interrupts while the interrupt flag is set. Called at
// the start of every platform call.
void deliverInterrupts();
// Moves bytes between the UARTs and their lines. `waiting` is true from idle() and
// delay(); otherwise the call does system work at most about once per millisecond.
void serviceLines(bool waiting);
// The descriptors idle() may sleep on for the lines.
void addPollDescriptors(std::vector<pollfd>& descriptors);
// Closes the lines (program end).
void shutdownMachine();

}  // namespace pc
