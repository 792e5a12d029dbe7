/*
 * Turns network bytes into payload and payload into frames by lending wslay the caller's buffers
 * for the length of one call. decode() sets unread_ and payload_, wslay pulls and delivers through
 * the callbacks, and sendQueued() then collects in wire_ what wslay has queued. encode() and
 * close() queue something first and end in the same sendQueued(). Once failed_ is set, nothing
 * more is decoded or framed.
 */
#include "platform/line/websocket_codec.h"

#include <wslay/wslay.h>

#include <algorithm>

namespace lines {

// In each callback, self is the codec that the constructor passed to wslay; it leads to the
// buffers of the call in progress.
struct WebSocketCodec::Callbacks {
  // wslay asks for network bytes: it gets what decode() was given, then "would block".
  static ssize_t receive(wslay_event_context_ptr context, uint8_t* buffer, size_t length, int, void* self) {
    WebSocketCodec& codec = *static_cast<WebSocketCodec*>(self);
    if (codec.unread_.empty()) {
      // "Would block" means the input has run out for now: wslay_event_recv() then returns 0 and
      // wslay keeps a half-read frame for the next decode(). A plain failure would set failed_.
      wslay_event_set_error(context, WSLAY_ERR_WOULDBLOCK);
      return -1;
    }
    const size_t taken = std::min(length, codec.unread_.size());
    std::copy_n(codec.unread_.begin(), taken, buffer);
    codec.unread_ = codec.unread_.subspan(taken);
    return static_cast<ssize_t>(taken);
  }

  // wslay sends: the frames go to the wire the call was given, all of them.
  static ssize_t send(wslay_event_context_ptr context, const uint8_t* data, size_t length, int, void* self) {
    WebSocketCodec& codec = *static_cast<WebSocketCodec*>(self);
    if (codec.wire_ == nullptr) {
      wslay_event_set_error(context, WSLAY_ERR_WOULDBLOCK);
      return -1;
    }
    codec.wire_->append(reinterpret_cast<const char*>(data), length);
    return static_cast<ssize_t>(length);
  }

  // A whole message: data messages carry the caller's bytes; control messages are
  // answered by wslay itself.
  static void onMessage(wslay_event_context_ptr, const wslay_event_on_msg_recv_arg* message, void* self) {
    WebSocketCodec& codec = *static_cast<WebSocketCodec*>(self);
    const bool data = message->opcode == WSLAY_BINARY_FRAME || message->opcode == WSLAY_TEXT_FRAME;
    if (!data || codec.payload_ == nullptr) return;
    codec.payload_->append(reinterpret_cast<const char*>(message->msg), message->msg_length);
  }
};

WebSocketCodec::WebSocketCodec() {
  const wslay_event_callbacks callbacks = {
      .recv_callback = &Callbacks::receive,
      .send_callback = &Callbacks::send,
      .genmask_callback = nullptr,
      .on_frame_recv_start_callback = nullptr,
      .on_frame_recv_chunk_callback = nullptr,
      .on_frame_recv_end_callback = nullptr,
      .on_msg_recv_callback = &Callbacks::onMessage,
  };
  // wslay keeps `this` for the callbacks, which holds because a codec can be neither copied nor
  // moved.
  if (wslay_event_context_server_init(&context_, &callbacks, this) != 0) {
    context_ = nullptr;
    failed_ = true;
    return;
  }
  wslay_event_config_set_max_recv_msg_length(context_, largestMessage);
}

WebSocketCodec::~WebSocketCodec() {
  if (context_ != nullptr) wslay_event_context_free(context_);
}

void WebSocketCodec::sendQueued(std::string& wire) {
  wire_ = &wire;
  if (wslay_event_want_write(context_) && wslay_event_send(context_) != 0) failed_ = true;
  // The string belongs to the caller, so no pointer to it may outlast the call.
  wire_ = nullptr;
}

void WebSocketCodec::decode(std::span<const uint8_t> bytes, std::string& payload, std::string& wire) {
  if (context_ == nullptr || failed_ || bytes.empty()) return;
  unread_ = bytes;
  payload_ = &payload;
  // A protocol error is not a failure here: wslay queues the close, stops reading and returns 0,
  // so failed_ stays false and sendQueued() can still deliver that close.
  if (wslay_event_get_read_enabled(context_) && wslay_event_recv(context_) != 0) failed_ = true;
  payload_ = nullptr;
  unread_ = {};
  if (!failed_) sendQueued(wire);  // pongs, and the close that answers or fails
}

void WebSocketCodec::encode(std::span<const uint8_t> bytes, std::string& wire) {
  if (context_ == nullptr || failed_ || bytes.empty() || !wslay_event_get_write_enabled(context_)) return;
  const wslay_event_msg message = {.opcode = WSLAY_BINARY_FRAME, .msg = bytes.data(), .msg_length = bytes.size()};
  if (wslay_event_queue_msg(context_, &message) != 0) return;  // a close went: nothing more may follow
  sendQueued(wire);
}

void WebSocketCodec::close(uint16_t status, std::string& wire) {
  if (context_ == nullptr || failed_ || wslay_event_get_close_sent(context_)) return;
  if (wslay_event_queue_close(context_, status, nullptr, 0) != 0) return;
  sendQueued(wire);
}

bool WebSocketCodec::ended() const {
  // The null test comes first because the wslay calls need a context. Reading also ends when wslay
  // itself fails the connection, with no close received.
  return context_ == nullptr || failed_ || wslay_event_get_close_received(context_) ||
         !wslay_event_get_read_enabled(context_);
}

uint16_t WebSocketCodec::statusSent() const {
  if (context_ == nullptr || !wslay_event_get_close_sent(context_)) return 0;
  return wslay_event_get_status_code_sent(context_);
}

}  // namespace lines
