// WebSocket frames on an open connection, the server's side (RFC 6455, sections 5
// to 7), through wslay, which frames and checks without doing any I/O of its own:
// what comes from the network is taken apart into the payload of data messages
// (binary and text alike, fragmented or not), pings are answered with pongs, a close
// is answered with a close. wslay fails the connection, with the close status the RFC
// names, on an unmasked frame from the client (1002), any other protocol error
// (1002), a text message that is not UTF-8 (1007) and a message longer than the bound
// (1009). What we send goes out as binary frames, unmasked, as a server's must.
// Internal to the platform, and to quandrel-run (a browser's guest).
#pragma once

#include <cstdint>
#include <span>
#include <string>

struct wslay_event_context;

namespace lines {

// The longest message a caller may send: what the line keeps for the UART (a caller
// types, or pastes a little; it sends no files).
inline constexpr size_t largestMessage = 4096;

class WebSocketCodec {
 public:
  WebSocketCodec();
  ~WebSocketCodec();
  WebSocketCodec(const WebSocketCodec&) = delete;
  WebSocketCodec& operator=(const WebSocketCodec&) = delete;

  // Takes bytes from the network: the data messages' payload goes to `payload`, what
  // the protocol answers (pongs, a close) to `wire`.
  void decode(std::span<const uint8_t> bytes, std::string& payload, std::string& wire);
  // Appends `bytes` to `wire` as one binary frame.
  void encode(std::span<const uint8_t> bytes, std::string& wire);
  // Appends a close frame with `status` to `wire`, unless one went already.
  void close(uint16_t status, std::string& wire);

  // The WebSocket is over: the client closed it, or broke the protocol. What is still
  // owed to `wire` (the answering close) has been given.
  bool ended() const;
  // The status of the close we sent, 0 if none went.
  uint16_t statusSent() const;

 private:
  struct Callbacks;  // wslay's callbacks, in the source file
  friend struct Callbacks;
  void sendQueued(std::string& wire);

  wslay_event_context* context_ = nullptr;
  // Where the callbacks read and write during one call.
  std::span<const uint8_t> unread_;
  std::string* payload_ = nullptr;
  std::string* wire_ = nullptr;
  bool failed_ = false;  // wslay gave up on the connection
};

}  // namespace lines
