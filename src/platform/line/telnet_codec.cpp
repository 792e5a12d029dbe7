#include "platform/line/telnet_codec.h"

#include <libtelnet.h>

namespace lines {
namespace {

// What we offer and accept: the door echoes and wants neither go-aheads nor a
// seven-bit channel. Anything else the client proposes is refused, the terminal
// type too unless we ask for it.
const telnet_telopt_t options[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};
const telnet_telopt_t optionsAskingTerminalType[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_TTYPE, TELNET_WONT, TELNET_DO},
    {-1, 0, 0},
};

// A terminal type is a short name of letters, digits and punctuation (RFC 1091
// allows up to 40 characters); anything else in it is dropped.
std::string cleanTerminalType(const char* name) {
  std::string clean;
  for (const char* c = name; c != nullptr && *c != '\0' && clean.size() < 40; ++c) {
    if (*c > ' ' && *c < 0x7F) clean.push_back(*c);
  }
  return clean;
}

}  // namespace

TelnetCodec::TelnetCodec(bool askTerminalType) {
  telnet_ = telnet_init(askTerminalType ? optionsAskingTerminalType : options, &TelnetCodec::onEvent, 0, this);
  if (askTerminalType) terminalType_.state = TerminalTypeAnswer::State::awaited;
}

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
  if (terminalType_.state == TerminalTypeAnswer::State::awaited) {
    telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_TTYPE);
  }
  wire_ = nullptr;
}

void TelnetCodec::watchForRefusal(std::span<const uint8_t> bytes) {
  for (uint8_t byte : bytes) {
    switch (refusalMatched_) {
      case 0:
        refusalMatched_ = byte == TELNET_IAC ? 1 : 0;
        break;
      case 1:  // IAC IAC is a data byte 0xFF; any other command is not the one
        refusalMatched_ = byte == TELNET_WONT ? 2 : 0;
        break;
      default:
        if (byte == TELNET_TELOPT_TTYPE) terminalType_.state = TerminalTypeAnswer::State::refused;
        refusalMatched_ = byte == TELNET_IAC ? 1 : 0;
        break;
    }
  }
}

void TelnetCodec::decode(std::span<const uint8_t> bytes, std::deque<Received>& received, std::string& wire) {
  if (telnet_ == nullptr || bytes.empty()) return;
  if (terminalType_.state == TerminalTypeAnswer::State::awaited) watchForRefusal(bytes);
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
    case TELNET_EV_WILL:
      // The client agrees to tell: ask it.
      if (event.neg.telopt == TELNET_TELOPT_TTYPE && terminalType_.state == TerminalTypeAnswer::State::awaited) {
        telnet_ttype_send(telnet_);
      }
      break;
    case TELNET_EV_TTYPE:
      if (event.ttype.cmd == TELNET_TTYPE_IS && terminalType_.state == TerminalTypeAnswer::State::awaited) {
        terminalType_.name = cleanTerminalType(event.ttype.name);
        terminalType_.state = TerminalTypeAnswer::State::named;
      }
      break;
    default:
      // Negotiation is answered by libtelnet itself (through TELNET_EV_SEND);
      // subnegotiations and protocol errors carry nothing for the door.
      break;
  }
}

}  // namespace lines
