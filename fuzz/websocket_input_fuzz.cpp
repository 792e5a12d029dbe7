// What a browser (or anyone) sends a WebSocket line, any bytes: the opening request
// is answered with one of the three kinds and an upgrade only as 101; the frames
// after it never yield more payload than came in, and a failed frame ends the
// WebSocket with a close.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/line/web_page.h"
#include "platform/line/websocket_codec.h"
#include "platform/line/websocket_handshake.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (const auto headEnd = lines::requestHeadEnd(bytes); headEnd && *headEnd <= lines::largestRequestHead) {
    const lines::RequestAnswer answer = lines::answerRequest(bytes.substr(0, *headEnd), {"https://bbs.example"});
    if (answer.kind == lines::RequestKind::upgrade && !answer.response.starts_with("HTTP/1.1 101 ")) __builtin_trap();
    if (answer.kind == lines::RequestKind::refused && answer.why.empty()) __builtin_trap();
    if (answer.kind == lines::RequestKind::page) lines::webFileResponse(answer.path);
  }
  lines::WebSocketCodec codec;
  std::string payload;
  std::string wire;
  // In two pieces, split where the first byte says: a frame may straddle reads.
  const std::size_t split = size > 0 ? data[0] % (size + 1) : 0;
  codec.decode(std::span<const uint8_t>(data, split), payload, wire);
  codec.decode(std::span<const uint8_t>(data + split, size - split), payload, wire);
  if (payload.size() > size) __builtin_trap();
  codec.encode(std::span<const uint8_t>(data, size), wire);
  return 0;
}
