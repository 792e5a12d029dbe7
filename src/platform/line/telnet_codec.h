// The telnet protocol on a line's byte stream, through libtelnet: what arrives is
// freed of IAC sequences (IAC IAC is one 0xFF, IAC BREAK a break, negotiation and
// subnegotiation vanish), what the UART transmits has its 0xFF doubled, and at the
// start the caller's client is asked for character mode: the door echoes (WILL ECHO),
// no go-aheads (WILL SGA, DO SGA), eight-bit data both ways (WILL BINARY, DO BINARY).
// Asked to, it also asks for the client's terminal type (DO TERMINAL-TYPE, then
// SEND once the client agrees, RFC 1091); the first name the client gives is kept.
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <string>

#include "platform/line/line.h"

struct telnet_t;
union telnet_event_t;

namespace lines {

struct TerminalTypeAnswer {
  enum class State : uint8_t {
    notAsked,
    awaited,  // asked, no answer yet
    refused,  // the client will not tell (WONT TERMINAL-TYPE)
    named,    // `name` is what it said
  };
  State state = State::notAsked;
  std::string name;
};

class TelnetCodec {
 public:
  explicit TelnetCodec(bool askTerminalType = false);
  ~TelnetCodec();
  TelnetCodec(const TelnetCodec&) = delete;
  TelnetCodec& operator=(const TelnetCodec&) = delete;

  // Appends the opening negotiation to `wire`.
  void start(std::string& wire);
  // Takes bytes from the network: characters go to `received`, answers to
  // negotiation to `wire`.
  void decode(std::span<const uint8_t> bytes, std::deque<Received>& received, std::string& wire);
  // Appends the UART's bytes to `wire` as telnet data.
  void encode(std::span<const uint8_t> bytes, std::string& wire);

  const TerminalTypeAnswer& terminalType() const { return terminalType_; }

 private:
  static void onEvent(telnet_t* telnet, telnet_event_t* event, void* self);
  void handle(const telnet_event_t& event);

  telnet_t* telnet_ = nullptr;
  // Where the event handler puts its results during one call.
  std::deque<Received>* received_ = nullptr;
  std::string* wire_ = nullptr;
  // Watches the raw input for IAC WONT TERMINAL-TYPE, which libtelnet takes in
  // silence when it answers our DO.
  void watchForRefusal(std::span<const uint8_t> bytes);

  // A CR came last: a NUL after it is the telnet end of line, not data.
  bool afterCr_ = false;
  int refusalMatched_ = 0;  // bytes of IAC WONT TERMINAL-TYPE seen so far
  TerminalTypeAnswer terminalType_;
};

}  // namespace lines
