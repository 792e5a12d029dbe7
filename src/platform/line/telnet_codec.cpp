#include "platform/line/telnet_codec.h"

#include <libtelnet.h>

namespace lines {
namespace {

// What we offer and accept: the door echoes and wants neither go-aheads nor a
// seven-bit channel. Anything else the client proposes is refused.
const telnet_telopt_t options[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

}  // namespace

TelnetCodec::TelnetCodec() { telnet_ = telnet_init(options, &TelnetCodec::onEvent, 0, this); }

TelnetCodec::~TelnetCodec() {
  if (telnet_ != nullptr) telnet_free(telnet_);
}

void TelnetCodec::start(std::string& wire) {
  if (telnet_ == nullptr) return;
  wire_ = &wire;
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
  wire_ = nullptr;
}

void TelnetCodec::decode(std::span<const uint8_t> bytes, std::deque<Received>& received, std::string& wire) {
  if (telnet_ == nullptr || bytes.empty()) return;
  received_ = &received;
  wire_ = &wire;
  telnet_recv(telnet_, reinterpret_cast<const char*>(bytes.data()), bytes.size());
  received_ = nullptr;
  wire_ = nullptr;
}

void TelnetCodec::encode(std::span<const uint8_t> bytes, std::string& wire) {
  if (telnet_ == nullptr || bytes.empty()) return;
  wire_ = &wire;
  telnet_send(telnet_, reinterpret_cast<const char*>(bytes.data()), bytes.size());
  wire_ = nullptr;
}

void TelnetCodec::onEvent(telnet_t*, telnet_event_t* event, void* self) {
  static_cast<TelnetCodec*>(self)->handle(*event);
}

void TelnetCodec::handle(const telnet_event_t& event) {
  switch (event.type) {
    case TELNET_EV_SEND:
      if (wire_ != nullptr) wire_->append(event.data.buffer, event.data.size);
      break;
    case TELNET_EV_DATA:
      if (received_ == nullptr) break;
      for (size_t i = 0; i < event.data.size; ++i) {
        const uint8_t byte = static_cast<uint8_t>(event.data.buffer[i]);
        const bool endOfLineNul = afterCr_ && byte == 0x00;
        afterCr_ = byte == '\r';
        if (!endOfLineNul) received_->push_back(Received{.byte = byte, .marks = 0});
      }
      break;
    case TELNET_EV_IAC:
      if (event.iac.cmd == TELNET_BREAK && received_ != nullptr) {
        received_->push_back(Received{.byte = 0x00, .marks = receivedBreak});
      }
      break;
    default:
      // Negotiation is answered by libtelnet itself (through TELNET_EV_SEND);
      // subnegotiations and protocol errors carry nothing for the door.
      break;
  }
}

}  // namespace lines
