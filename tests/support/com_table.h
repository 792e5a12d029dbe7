// The PC's COM ports as the hardware documents them: the base address of each UART
// and the interrupt vector of its IRQ (COM1 and COM3 share IRQ 4, COM2 and COM4
// IRQ 3). Tests spell the ports from here, never from the program's own table, so
// that a wrong row in the program shows.
#pragma once

#include <cstdint>

namespace com_table {

inline constexpr uint16_t com1 = 0x3F8;
inline constexpr uint16_t com2 = 0x2F8;
inline constexpr uint16_t com3 = 0x3E8;
inline constexpr uint16_t com4 = 0x2E8;

inline constexpr uint8_t com1Vector = 0x0C;  // IRQ 4
inline constexpr uint8_t com2Vector = 0x0B;  // IRQ 3

}  // namespace com_table
