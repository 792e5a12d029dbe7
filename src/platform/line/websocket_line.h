// A caller on a WebSocket (a browser's page, a web terminal), between the UART and
// the byte stream the WebSocket runs on, once its opening handshake is done
// (websocket_handshake.h). What the caller sends arrives in data messages, binary or
// text; what the door writes is gathered and leaves as binary frames, one per
// service step. With telnet, the messages carry telnet both ways (the web
// terminals of boards speak it), else the bare bytes. Carrier is the WebSocket: a
// close from the caller, a broken frame (answered with the close the RFC names) or a
// dropped connection end it for good. The door's hang-up (DTR held off past the
// debounce, a modem's ATH) and the program's end send a close (1000) and end the
// connection. Internal to the platform.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "platform/line/line_wrapper.h"
#include "platform/line/telnet_codec.h"
#include "platform/line/websocket_codec.h"

namespace lines {

class WebSocketLine final : public LineWrapper {
 public:
  // `line` is the stream the handshake was read from, with nothing of it left unread.
  // With telnet, the client may be asked its terminal type (telnet_codec.h).
  WebSocketLine(std::shared_ptr<Line> line, bool telnet, bool askTerminalType = false);
  // With telnet, what the client said of its terminal type.
  TerminalTypeAnswer terminalType() const;

  size_t write(std::span<const uint8_t> bytes, uint64_t now) override;
  ReadResult read(Received& received, uint64_t now) override;
  ModemInputs modemInputs() override;
  void setModemOutputs(const ModemOutputs& outputs, uint64_t now) override;
  void service(uint64_t now) override;
  void serviceWaiting(std::span<const pollfd> seen, uint64_t now) override;
  void close() override;
  void hangUp() override;
  uint64_t nextEventMicros() const override;

  // The status of the close the door sent, 0 if none went.
  uint16_t closeStatusSent() const { return codec_.statusSent(); }

 private:
  // Before and after the line's own service: frames out, messages in, the end.
  bool beforeService(uint64_t now);
  void afterService(uint64_t now);
  // Takes in what the line received and gives the protocol's answers to it.
  void takeFromLine(uint64_t now);
  void keepInput(std::span<const uint8_t> payload);
  // What the door wrote since the last step, as one frame owed to the line.
  void frameOutput();
  // Sends a close with `status` (if none went) and ends the connection.
  void endCall(uint16_t status, uint64_t now);

  WebSocketCodec codec_;
  std::unique_ptr<TelnetCodec> telnet_;
  std::string payloadOut_;  // what the door wrote, not framed yet
  std::deque<Received> input_;
  bool overrun_ = false;
  bool over_ = false;  // the WebSocket has ended: no carrier
  bool dtrWasOn_ = false;
  bool dtrOff_ = true;
  uint64_t dtrOffSince_ = 0;
  uint64_t gatheredAt_ = 0;  // when payloadOut_ began to fill
  uint64_t lastNow_ = 0;     // the machine time of the last service step
};

}  // namespace lines
