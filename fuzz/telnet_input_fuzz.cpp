// What a telnet caller sends, any bytes: the codec frees the data of the protocol,
// answers the negotiation and never yields more data bytes than came in.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>

#include "platform/line/telnet_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lines::TelnetCodec codec;
  std::string wire;
  codec.start(wire);
  std::deque<lines::Received> received;
  // In two pieces, split where the first byte says: a sequence may straddle reads.
  const std::size_t split = size > 0 ? data[0] % (size + 1) : 0;
  codec.decode(std::span<const uint8_t>(data, split), received, wire);
  codec.decode(std::span<const uint8_t>(data + split, size - split), received, wire);
  if (received.size() > size) __builtin_trap();
  const std::string reply = "echo \xff and on";
  codec.encode(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(reply.data()), reply.size()), wire);
  return 0;
}
