/*
 * Carries a call between the door and a WebSocket stream in service steps. Written bytes gather in
 * payloadOut_, become one frame in toLine_ and are passed to line_; received bytes go through
 * codec_, and telnet_ if there is one, into input_, where read() finds them. Each step runs
 * beforeService(), the stream's own service and afterService(), in that order. over_ is set once
 * and never cleared: from then on carrier is off and output is discarded.
 */
#include "platform/line/websocket_line.h"

#include <wslay/wslay.h>

#include "platform/line/stream_line.h"

namespace lines {

WebSocketLine::WebSocketLine(std::shared_ptr<Line> line, bool telnet, bool askTerminalType)
    : LineWrapper(std::move(line)) {
  if (telnet) {
    telnet_ = std::make_unique<TelnetCodec>(askTerminalType);
    // What start() leaves here goes out with the first service step; gatheredAt_ is still 0, so
    // nextEventMicros() reports it as due at once.
    telnet_->start(payloadOut_);
  }
}

TerminalTypeAnswer WebSocketLine::terminalType() const {
  return telnet_ != nullptr ? telnet_->terminalType() : TerminalTypeAnswer{};
}

size_t WebSocketLine::write(std::span<const uint8_t> bytes, uint64_t now) {
  if (over_) return bytes.size();  // no carrier: the bits go nowhere
  // Frame headers and telnet can push the sum past the mark, and then the subtraction below would
  // wrap around. With 10 bytes of room and 25 offered, 10 are taken.
  if (payloadOut_.size() + toLine_.size() >= outputHighWater) return 0;
  const size_t taken = std::min(bytes.size(), outputHighWater - payloadOut_.size() - toLine_.size());
  // Only the first byte into an empty buffer sets the time, so it is that of the oldest one
  // waiting.
  if (payloadOut_.empty()) gatheredAt_ = now;
  if (telnet_ != nullptr) {
    telnet_->encode(bytes.first(taken), payloadOut_);
  } else {
    payloadOut_.append(reinterpret_cast<const char*>(bytes.data()), taken);
  }
  return taken;
}

ReadResult WebSocketLine::read(Received& received, uint64_t) {
  // Input kept before the connection dropped is still handed out; closed is reported only once it
  // is used up.
  if (!input_.empty()) {
    received = input_.front();
    input_.pop_front();
    return ReadResult::good;
  }
  return over_ ? ReadResult::closed : ReadResult::empty;
}

ModemInputs WebSocketLine::modemInputs() {
  ModemInputs inputs = line_->modemInputs();
  inputs.dcd = inputs.dcd && !over_;
  const bool room = payloadOut_.size() + toLine_.size() < outputHighWater;
  // After the end CTS stays on, so that a door waiting for it can go on writing; write() drops the
  // bytes.
  inputs.cts = over_ || (inputs.cts && room);
  return inputs;
}

void WebSocketLine::setModemOutputs(const ModemOutputs& outputs, uint64_t now) {
  if (outputs.dtr) {
    dtrWasOn_ = true;
    dtrOff_ = false;
  } else {
    // Only the change from on to off starts the clock; repeated calls with DTR off do not restart
    // it.
    if (!dtrOff_) dtrOffSince_ = now;
    dtrOff_ = true;
  }
  line_->setModemOutputs(outputs, now);
}

bool WebSocketLine::beforeService(uint64_t now) {
  lastNow_ = now;
  if (over_) return false;
  // The door hangs up: the caller is told before the stream behind would drop it.
  if (dtrWasOn_ && dtrOff_ && now - dtrOffSince_ >= dtrHangUpMicros) {
    endCall(WSLAY_CODE_NORMAL_CLOSURE, now);
    return false;
  }
  frameOutput();
  passOn(now);
  return true;
}

void WebSocketLine::afterService(uint64_t now) {
  takeFromLine(now);
  frameOutput();  // telnet's answers to what came, with what the door wrote
  if (!toLine_.empty()) {
    // The protocol's answers (a pong, a close, telnet's negotiation) leave now.
    passOn(now);
    line_->service(now);
  }
  if (over_) return;
  // endCall() asks for 1000, but the codec sends no second close, so a status already sent stands.
  if (codec_.ended()) endCall(WSLAY_CODE_NORMAL_CLOSURE, now);
}

void WebSocketLine::service(uint64_t now) {
  if (!beforeService(now)) return;
  line_->service(now);
  afterService(now);
}

void WebSocketLine::serviceWaiting(std::span<const pollfd> seen, uint64_t now) {
  if (!beforeService(now)) return;
  line_->serviceWaiting(seen, now);
  afterService(now);
}

void WebSocketLine::takeFromLine(uint64_t now) {
  std::string bytes;
  Received received;
  ReadResult result = ReadResult::good;
  while ((result = line_->read(received, now)) == ReadResult::good) bytes.push_back(static_cast<char>(received.byte));
  if (!bytes.empty()) {
    std::string payload;
    // All bytes of the step are decoded before a drop is noted below, so the last messages are not
    // lost.
    codec_.decode(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), payload,
                  toLine_);
    keepInput(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(payload.data()), payload.size()));
  }
  if (result == ReadResult::closed) over_ = true;  // the connection dropped
}

void WebSocketLine::keepInput(std::span<const uint8_t> payload) {
  if (payload.empty()) return;
  const size_t before = input_.size();
  if (telnet_ != nullptr) {
    std::string answers;
    telnet_->decode(payload, input_, answers);
    // The answers join the door's output, and afterService() frames them in the same step.
    payloadOut_ += answers;
  } else {
    for (uint8_t byte : payload) input_.push_back(Received{.byte = byte, .marks = 0});
  }
  keepWithinBound(input_, before, inputKept, overrun_);
}

void WebSocketLine::frameOutput() {
  if (payloadOut_.empty()) return;
  codec_.encode(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(payloadOut_.data()), payloadOut_.size()),
                toLine_);
  // Cleared even when the codec framed nothing, as after a close, or the bytes would stay due
  // forever.
  payloadOut_.clear();
}

void WebSocketLine::endCall(uint16_t status, uint64_t now) {
  // This must come before the close, after which the codec frames no more data.
  frameOutput();  // what the door wrote before it hung up still goes
  codec_.close(status, toLine_);
  over_ = true;
  input_.clear();
  passOn(now);
  line_->service(now);  // out now: the stream is shut down next
  line_->hangUp();
}

void WebSocketLine::close() {
  if (!over_) {
    frameOutput();
    codec_.close(WSLAY_CODE_NORMAL_CLOSURE, toLine_);
    over_ = true;
    // No time is passed in here, so that of the last service step stands in.
    passOn(lastNow_);
    line_->service(lastNow_);
  }
  line_->close();
}

void WebSocketLine::hangUp() {
  if (!over_) endCall(WSLAY_CODE_NORMAL_CLOSURE, lastNow_);
  line_->hangUp();
}

uint64_t WebSocketLine::nextEventMicros() const {
  uint64_t next = line_->nextEventMicros();
  if (over_) return next;
  // This time has already come, which makes waiting output due at once.
  if (!payloadOut_.empty()) next = std::min(next, gatheredAt_);
  if (dtrWasOn_ && dtrOff_) next = std::min(next, dtrOffSince_ + dtrHangUpMicros);
  return next;
}

}  // namespace lines
