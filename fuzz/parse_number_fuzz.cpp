// parseNumber on any text: it fails with 0, or it gives a value that its own decimal
// form parses back to.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/parse_number.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ParsedNumber number = parseNumber(text);
  if (!number.ok) {
    if (number.value != 0) __builtin_trap();
    return 0;
  }
  const ParsedNumber again = parseNumber(decimalText(number.value));
  if (!again.ok || again.value != number.value) __builtin_trap();
  return 0;
}
