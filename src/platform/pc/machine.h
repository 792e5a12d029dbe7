// The emulated PC as the rest of the platform sees it. The door reaches the
// hardware only through platform.h's port I/O and interrupt calls.
//
// Time comes in as machine microseconds (`now`) with every call that runs the
// machine, as it comes into the UART model; the machine asks no clock. Set-up calls
// (setUartType, attachLine) act at the time of the machine's last step.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <poll.h>

#include "platform/line/line.h"

namespace pc {

// Reads QUANDREL_COM1..4; returns an empty text, or a one-line error naming the
// variable and what it accepts.
std::string configureFromEnvironment();
// A fresh machine: PICs as the BIOS left them, UARTs per configuration, the vector
// table with its default handlers, the interrupt flag set.
void resetMachine(uint64_t now);
// Dispatches pending unmasked interrupts while the interrupt flag is set. Called at
// the start of every platform call.
void deliverInterrupts();
// A byte in or out at an I/O address, through the port bus; the IRQ lines follow
// the devices at once.
uint8_t readPort(uint16_t port, uint64_t now);
void writePort(uint16_t port, uint8_t value, uint64_t now);
// Moves bytes between the UARTs and their lines: the lines' system work, then the
// UARTs' side of it.
void serviceLines(uint64_t now);
// The descriptors idle() may sleep on for the lines.
void addPollDescriptors(std::vector<pollfd>& descriptors);
// Closes the lines (program end), after a last service so that what the program
// wrote still goes out.
void shutdownMachine(uint64_t now);
// Opens the configured lines and wires them to their ports (after resetMachine); a
// listening line waits here for its caller. An empty text, or one line naming the
// variable of the line that failed.
std::string openConfiguredLines();
// True when a port is configured with standard input and output as its line.
bool standardIoIsALine();

// ---------------------------------------------------------------- COM ports
enum class UartType : uint8_t {
  none,        // nothing at the port's addresses: reads 0xFF, writes ignored
  uart8250,    // no FIFO, no scratch register
  uart16450,   // no FIFO
  uart16550,   // FIFO reported as not usable (IIR bits 7-6 = 10)
  uart16550A,  // working 16-byte FIFOs
};

// Model choices where chips or emulators differ. The defaults suit DOS drivers.
struct PortOptions {
  // Transmit at the programmed character time instead of at once (machine time).
  // NOTE: under the test platform machine time moves only in idle() and delay(), so
  // a sender that spins on LSR without idling never sees THRE again when paced.
  bool pace = false;
  // Take received bytes from the line even when the UART has no room for them, so
  // that they overrun as on a real line.
  bool allowOverrun = false;
  // A write of IER with bit 1 set re-arms the THRE interrupt while THR is empty,
  // rather than only a change of bit 1 from 0 to 1.
  bool rearmThreOnEveryIerWrite = true;
  // In loopback the UART still drives its IRQ line (gated by OUT2), as emulators do.
  bool loopbackRaisesIrq = true;
  // On the 8250, offset 7 reads back the byte last written there (the floating bus
  // still holding it) instead of 0xFF.
  bool floatingBusHoldsWrite = false;
};

// The fixed facts of the four COM ports (numbers 1-4).
inline constexpr int comPortCount = 4;
struct ComPortFacts {
  uint16_t base;
  uint8_t irq;
};
inline constexpr ComPortFacts comPortFacts[comPortCount] = {
    {.base = 0x3F8, .irq = 4},
    {.base = 0x2F8, .irq = 3},
    {.base = 0x3E8, .irq = 4},
    {.base = 0x2E8, .irq = 3},
};

// For tests and the host set-up, after resetMachine(); `com` is 1-4 (others ignored).
// Puts a UART of the given type at the port, in its power-on state; the line stays.
void setUartType(int com, UartType type);
UartType uartType(int com);
void setPortOptions(int com, const PortOptions& options);
// Wires the port to a line (nullptr: nothing attached, no carrier). The UART's modem
// inputs follow the new line at once, with delta bits as for a cable plugged in
// (setUartType afterwards starts from them without deltas); the line gets the UART's
// current outputs and frame format.
void attachLine(int com, std::shared_ptr<lines::Line> line);

// The CPU's interrupt flag, for tests that check the state a program left.
bool interruptFlag();
// Drives an IRQ line (0-15) as a device on it would, for tests of lines no emulated
// device uses (the slave controller's); ORed with the UARTs on IRQ 3 and 4.
void setTestIrqLine(int irq, bool level);

}  // namespace pc
