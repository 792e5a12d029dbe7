// The two cascaded 8259A programmable interrupt controllers of the PC/AT: the master
// at 0x20/0x21 (IRQ 0-7, vectors 0x08-0x0F) and the slave at 0xA0/0xA1 (IRQ 8-15,
// vectors 0x70-0x77) on the master's IR2. Fully nested priority (with the rotation
// commands), edge-triggered inputs, non-specific and specific end of interrupt, IRR
// and ISR reads and poll through OCW3. Internal to the emulated PC.
//
// NOTE: an edge-latched request is withdrawn when its input falls before the CPU
// acknowledges it, as on the chip, whose IRR bit is the edge latch AND the level
// until the first INTA freezes it. The chip's spurious IRQ 7 is a request that falls
// after the CPU has sampled INT and before that INTA. This CPU acknowledges in the
// step in which it samples INT, so that window does not exist here, and a request
// that rises and falls while the CPU's interrupt flag is clear leaves nothing when
// the flag comes back (with the flag clear the CPU runs no INTA cycle): no IRQ and no
// IRQ 7.
#pragma once

#include <cstdint>
#include <optional>

namespace pc {

// Where the initialisation sequence stands: ICW1 starts it, ICW2-4 follow on the
// odd port, and only then does the odd port address the mask register again.
enum class PicInitState : uint8_t { ready, expectIcw2, expectIcw3, expectIcw4 };

enum class PicPort : uint16_t {
  command = 0,  // ICW1, OCW2, OCW3 written; IRR, ISR or poll read
  data = 1,     // ICW2-4 during initialisation, else the IMR
};

inline constexpr uint8_t icw1Icw4Needed = 0x01;
inline constexpr uint8_t icw1Single = 0x02;  // no ICW3: no cascade
inline constexpr uint8_t icw1Select = 0x10;  // a command-port write with this bit is ICW1
inline constexpr uint8_t icw4AutoEoi = 0x02;
inline constexpr uint8_t ocw3Select = 0x08;  // with bit 4 clear: OCW3, else OCW2
inline constexpr uint8_t ocw3Poll = 0x04;
inline constexpr uint8_t ocw3ReadRegister = 0x02;  // bit 0 then picks ISR (1) or IRR (0)
inline constexpr uint8_t ocw3ReadIsr = 0x01;
inline constexpr uint8_t ocw2NonSpecificEoi = 0x20;
inline constexpr uint8_t ocw2SpecificEoi = 0x60;

struct Pic {
  uint8_t irr = 0;  // requests: latched by a rising input, withdrawn when it falls
  uint8_t isr = 0;  // acknowledged and not yet ended
  uint8_t imr = 0;  // a 1 masks the input
  uint8_t inputs = 0;  // the level on each IR input, to tell rising edges
  uint8_t vectorBase = 0x08;  // ICW2: IR n gives vector base + n
  uint8_t icw1 = 0x11;
  uint8_t icw4 = 0x01;
  uint8_t lowestPriority = 7;  // IR7 lowest unless the rotation commands move it
  bool readIsr = false;        // the command port reads ISR (else IRR)
  bool pollNext = false;       // the next command-port read is a poll
  PicInitState initState = PicInitState::ready;
};

struct PicPair {
  Pic master;
  Pic slave;
};

inline constexpr int picInputs = 8;            // IR0-IR7 on each controller
inline constexpr int irqLineCount = 2 * picInputs;  // IRQ 0-15 of the pair
inline constexpr int cascadeInput = 2;         // the master's IR2 carries the slave
inline constexpr uint8_t icw2VectorBaseMask = 0xF8;  // ICW2's bits 2-0 are the level's
inline constexpr uint8_t pollRequestPresent = 0x80;  // a poll's bit 7; bits 2-0 the level

// How the PC/AT wires the two controllers and how its BIOS programs them: the base of
// each one's two ports, the vector of its IR0 and the inputs it leaves masked (the
// master keeps the timer, keyboard, cascade and floppy open).
struct PicWiring {
  uint16_t portBase;
  uint8_t vectorBase;
  uint8_t biosMask;
};
inline constexpr PicWiring masterPicWiring{.portBase = 0x20, .vectorBase = 0x08, .biosMask = 0xB8};
inline constexpr PicWiring slavePicWiring{.portBase = 0xA0, .vectorBase = 0x70, .biosMask = 0xFF};
inline constexpr uint16_t picPortCount = 2;

// Both controllers as the BIOS leaves them (see PicWiring), cascade on IR2.
void resetPics(PicPair& pics);
// Drives IRQ line 0-15 (IRQ 2 is the cascade and is not a device line).
void setIrqLevel(PicPair& pics, int irq, bool level);
// The master's INT output: a request the CPU would take.
bool interruptRequested(const PicPair& pics);
// The CPU's interrupt acknowledge: moves the winning request to in-service and gives
// its vector; nothing when no request wins.
std::optional<uint8_t> acknowledgeInterrupt(PicPair& pics);

// Port access; `slave` picks the controller, `port` the offset within it.
uint8_t picRead(PicPair& pics, bool slave, PicPort port);
void picWrite(PicPair& pics, bool slave, PicPort port, uint8_t value);

}  // namespace pc
