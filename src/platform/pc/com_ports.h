// What sits at a COM port of the emulated PC: the port's fixed facts (its I/O base
// and standard IRQ), the UART type on its adapter and the model's options. Internal
// to the emulated PC and its host set-up.
#pragma once

#include <cstdint>

namespace pc {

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

}  // namespace pc
