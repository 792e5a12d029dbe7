#include "common/parse_number.h"

namespace {

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

ParsedNumber parseNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const bool hex = i < text.size() && text[i] == '$';
  if (hex) ++i;
  if (i == text.size()) return {};

  uint64_t magnitude = 0;
  // Decimal digits give a signed 32-bit value, so a minus sign allows one more:
  // -2147483648 fits, 2147483648 does not. Hexadecimal digits fill all 32 bits.
  const uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 2147483648ull : 2147483647ull);
  for (; i < text.size(); ++i) {
    const int digit = hex ? hexDigitValue(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
    if (digit < 0) return {};
    magnitude = magnitude * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
    if (magnitude > limit) return {};
  }
  // A hexadecimal value fills all 32 bits: $FFFFFFFF is -1.
  const uint32_t bits = static_cast<uint32_t>(magnitude);
  const uint32_t result = negative ? 0u - bits : bits;
  return {static_cast<int32_t>(result), true};
}

std::string decimalText(int32_t value) { return std::to_string(value); }
