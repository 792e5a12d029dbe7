// The emulated PC as the rest of the platform sees it. The door reaches the
// hardware only through platform.h's port I/O and interrupt calls.
//
// Time comes in as machine microseconds (`now`) with every call that runs the
// machine, as it comes into the UART model; the machine asks no clock. Set-up calls
// (attachLine, and those of machine_wiring.h) act at the time of the machine's last
// step.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <poll.h>

#include "platform/line/line.h"
#include "platform/line/line_config.h"
#include "platform/pc/com_ports.h"

namespace pc {

// Reads QUANDREL_COM1..4; returns an empty text, or a one-line error naming the
// variable and what it accepts.
std::string configureFromEnvironment();
// A fresh machine: PICs as the BIOS left them, UARTs per configuration, the vector
// table with its default handlers, the interrupt flag set.
void resetMachine(uint64_t now);
// Dispatches pending unmasked interrupts while the interrupt flag is set. Called at
// the start of every platform call, and after every step and service of the machine.
void deliverInterrupts();
// Handlers the CPU has run: a count that only grows.
uint64_t handlersRun();
// The controllers present a request that the CPU has not taken (its flag is clear).
bool interruptPending();
// A byte in or out at an I/O address, through the port bus; the IRQ lines follow
// the devices at once.
uint8_t readPort(uint16_t port, uint64_t now);
void writePort(uint16_t port, uint8_t value, uint64_t now);

// ---------------------------------------------------------------- time and the lines
// The machine's step at every platform call, in memory: the UARTs' timers and
// transmitters moved on to `now`, their modem inputs following the lines, the IRQ
// lines after them; a line whose timed work is due (gathered output, a debounce)
// gets its wait service, which is the one system call a step can make.
void stepMachine(uint64_t now);
// Moves bytes between the UARTs and their lines, all of it now: each transmitter moved
// on, the line's system work (what is gathered goes out in one write, what the host
// has comes in), then the UART takes what came.
void serviceLines(uint64_t now);
// The descriptors a wait sleeps on for the lines, added to `descriptors`; the machine
// remembers which are whose until the next call.
void addWaitDescriptors(std::vector<pollfd>& descriptors);
// The service of a wait: `seen` is what its poll saw on the descriptors of the last
// addWaitDescriptors, or empty before the sleep. Each line does what it saw calls
// for and what is due (Line::serviceWaiting); the UARTs move on and take what came.
void serviceWaitingLines(std::span<const pollfd> seen, uint64_t now);
// The machine time of the next timed event of the UARTs and their lines (see
// nextUartEvent and Line::nextEventMicros), or noTimedEvent.
uint64_t nextEventMicros();
// Closes the lines (program end), after a last service so that what the program
// wrote still goes out.
void shutdownMachine(uint64_t now);
// Checks the configured lines as far as can be done without opening them (see
// lines::checkLine). An empty text, or one line naming the variable.
std::string checkConfiguredLines();
// Wires the ports as configured (after resetMachine): a port's line is opened when
// the program first raises its DTR, as a driver's open does; a port never opened
// leaves its line untouched (no caller accepted). Until the next resetMachine.
void wireConfiguredLines();
// A port of a wired machine whose DTR has just come on for the first time: its COM
// number (1-4), once; 0 when there is none. The caller opens the configured line
// (configuredLine) and attaches it, or tells that the port has none.
int takeLineRequest();
const lines::LineConfig& configuredLine(int com);
// True once some port has DTR on with a line attached: the caller can see output.
bool portOpenOnALine();
// True when a port is configured with standard input and output as its line.
bool standardIoIsALine();
// True when the line attached to port `com` (1-4) gives its caller UTF-8.
bool lineSpeaksUtf8(int com);

// ---------------------------------------------------------------- COM ports
// After resetMachine(); `com` is 1-4 (others ignored). Wires the port to a line
// (nullptr: nothing attached, no carrier). The UART's modem inputs follow the new line
// at once, with delta bits as for a cable plugged in (a UART reset afterwards starts
// from them without deltas); the line gets the UART's current outputs and frame format.
void attachLine(int com, std::shared_ptr<lines::Line> line);

}  // namespace pc
