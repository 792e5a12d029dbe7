// The terminal's key decoder on any bytes, as one burst and then split at every
// point the first byte names: it consumes no more than it was given, and what waits
// decodes whole once the rest arrives.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/tty/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const tty::KeyTable xterm = tty::builtInKeySequences("xterm-256color");
  static const tty::KeyTable linux = tty::builtInKeySequences("linux");
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (const tty::KeyTable* table : {&xterm, &linux}) {
    for (const tty::Pending pending : {tty::Pending::wait, tty::Pending::flush}) {
      const tty::DecodedKeys decoded = tty::decodeKeys(input, *table, pending);
      if (decoded.consumed > input.size()) __builtin_trap();
      if (pending == tty::Pending::flush && decoded.consumed != input.size()) __builtin_trap();
    }
    // The same bytes in two reads, as a slow terminal sends them.
    const std::size_t split = size > 0 ? data[0] % (size + 1) : 0;
    tty::DecodedKeys first = tty::decodeKeys(input.substr(0, split), *table, tty::Pending::wait);
    std::string rest(input.substr(first.consumed));
    const tty::DecodedKeys second = tty::decodeKeys(rest, *table, tty::Pending::flush);
    if (second.consumed != rest.size()) __builtin_trap();
  }
  tty::splitParameters(input);
  return 0;
}
