// Number conversion shared by the command line, the drop file, the time-limit table
// and the top-ten file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct ParsedNumber {
  int32_t value = 0;  // 0 on failure
  bool ok = false;
};

// Leading spaces (0x20 only) are skipped; then an optional "+" or "-"; then decimal
// digits, or "$" and hexadecimal digits. Nothing may follow the digits. Fails on an
// empty text, spaces only, a sign or "$" without digits, any other character, and a
// value that does not fit (decimal outside -2147483648 to 2147483647, hexadecimal above
// 32 bits).
ParsedNumber parseNumber(std::string_view text);

// The number in decimal digits, no leading zeros or spaces, "-" before a negative one.
std::string decimalText(int32_t value);
