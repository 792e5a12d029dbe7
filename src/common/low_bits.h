// Fixed-width fields: these cut a 32-bit value to a narrower field the way the
// door stores its numbers: the low bits are kept, the rest dropped.
#pragma once

#include <cstdint>

// The low 16 bits read as a signed value: 70000 gives 4464, 40000 gives -25536.
inline int16_t lowSigned16(int32_t value) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu));
}

// The low 16 bits read as an unsigned value.
inline uint16_t lowUnsigned16(int32_t value) {
  return static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu);
}

// The low 8 bits read as an unsigned value: 257 gives 1.
inline uint8_t lowUnsigned8(int32_t value) {
  return static_cast<uint8_t>(static_cast<uint32_t>(value) & 0xFFu);
}
