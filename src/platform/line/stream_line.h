// A line over a byte stream of the host: a connected socket, a pipe pair, standard
// input and output. Carrier is the stream being up: the peer closing it (end of
// input, at once: what the caller sent before is dropped with it) or the program
// holding DTR off past a short debounce (a hang-up: the line ends the connection
// itself) drops DCD for good. What arrives is read as it comes, so that an end of
// input behind a burst is seen; characters beyond what the line keeps for the UART
// are lost as in an overrun. DSR is on. CTS is on while the gathered output is
// below its high-water mark: what the door writes is gathered and goes out in one
// write per service step, at most one per gathering time while the program waits,
// and a host that takes nothing (EAGAIN) fills the gathered output, lowers CTS and
// keeps the rest in the UART. Optionally telnet on the stream. The descriptors are
// taken as line_descriptor.h says: the open files the line shares with whoever
// started the door keep their flags.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "platform/line/line.h"
#include "platform/line/line_descriptor.h"
#include "platform/line/telnet_codec.h"

namespace lines {

// DTR must stay off this long (machine time) to hang up: drivers pulse it briefly.
inline constexpr uint64_t dtrHangUpMicros = 200'000;
// Gathered output at which CTS drops and write() takes no more.
inline constexpr size_t outputHighWater = 4096;
// Received characters the line keeps for the UART; more are lost (an overrun).
inline constexpr size_t inputKept = 4096;
// While the program waits, gathered output leaves at most once per this much machine
// time: a paced transmitter hands over one character at a time, and each would
// otherwise be a write of its own. When the characters stop coming (none for a
// character time at the frame format's rate), what is gathered leaves at once, and
// the first byte on a quiet line leaves at once too: a little over a millisecond
// keeps a whole paced screen, those two writes with it, within one write per
// millisecond of its line time.
inline constexpr uint64_t outputGatherMicros = 1250;

// After characters were added to `input` behind its first `before`: the first one
// kept after a loss says so, and what is beyond `kept` is lost (`overrun` then
// carries the loss to the next character kept).
void keepWithinBound(std::deque<Received>& input, size_t before, size_t kept, bool& overrun);

struct StreamSetup {
  int inputFd = -1;
  int outputFd = -1;         // may equal inputFd
  bool closeOnEnd = true;    // the descriptors are the line's own to close
  bool telnet = false;
  bool askTerminalType = false;  // telnet: ask the client's terminal type (telnet_codec.h)
  // The bytes are a protocol's that a wrapper takes in at every step (a WebSocket's
  // frames): none may be dropped, the wrapper bounds what it keeps.
  bool keepAllInput = false;
};

class StreamLine final : public Line {
 public:
  // Takes the descriptors (line_descriptor.h); with telnet, queues the opening
  // negotiation.
  explicit StreamLine(const StreamSetup& setup);
  ~StreamLine() override;
  StreamLine(const StreamLine&) = delete;
  StreamLine& operator=(const StreamLine&) = delete;

  bool isOpen() const { return open_; }
  // With telnet, what the client said of its terminal type (telnet_codec.h).
  TerminalTypeAnswer terminalType() const;

  size_t write(std::span<const uint8_t> bytes, uint64_t now) override;
  ReadResult read(Received& received, uint64_t now) override;
  // The stream has no speed; the format gives the character time of the gathering.
  void setFrameFormat(const FrameFormat& format) override;
  ModemInputs modemInputs() override;
  void setModemOutputs(const ModemOutputs& outputs, uint64_t now) override;
  void setBreak(bool) override {}
  void service(uint64_t now) override;
  int pollDescriptor() const override;
  void close() override;
  void hangUp() override;
  void addWaitDescriptors(std::vector<pollfd>& descriptors) const override;
  void serviceWaiting(std::span<const pollfd> seen, uint64_t now) override;
  // How often the line gave its time slice up after a write (once per answer to what
  // the caller typed).
  uint32_t slicesGivenUp() const { return slicesGivenUp_; }
  uint64_t nextEventMicros() const override;

 private:
  // True when DTR has been held off past the debounce: the program hangs up.
  bool hangUpDue(uint64_t now) const;
  // Gathered output may leave now (see outputGatherMicros).
  bool outputDue(uint64_t now) const;
  // The descriptor output goes to.
  const LineDescriptor& outputTarget() const;
  // Reads what the host has: on to an empty read or the end of input when
  // `toTheEnd`, else until a short read (a wait's poll shows the rest).
  void takeInput(bool toTheEnd);
  // Queues what came for the UART, as far as there is room.
  void keepInput(std::span<const uint8_t> bytes);
  void flushOutput(uint64_t now);
  // The peer has gone: no carrier, and nothing it sent is read any more.
  void losePeer();
  // The caller's end is closed although what it sent is not all read yet.
  bool peerHungUp() const;

  StreamSetup setup_;
  LineDescriptor inputDescriptor_;
  LineDescriptor outputDescriptor_;  // fd -1 when the input's descriptor serves both ways
  bool open_ = true;
  bool peerGone_ = false;  // end of input or a failed write: no carrier, nothing more to read
  std::deque<Received> input_;
  bool overrun_ = false;   // characters were lost: the next one kept says so
  std::string output_;     // bytes for the wire, oldest first
  std::unique_ptr<TelnetCodec> telnet_;
  bool dtrWasOn_ = false;  // only a drop from on counts: DTR starts off before the port opens
  bool dtrOff_ = true;
  uint64_t dtrOffSince_ = 0;
  bool wroteOnce_ = false;
  uint64_t lastWriteAt_ = 0;     // machine time of the last write to the host that took bytes
  bool typedSinceWrite_ = false;  // the caller's input arrived after the last write
  uint32_t slicesGivenUp_ = 0;
  uint64_t lastGatheredAt_ = 0;  // machine time the UART last handed over bytes
  uint64_t characterMicros_ = 1042;  // one character at the frame format (9600 8N1)
  bool outputBlocked_ = false;   // the host refused the last write: wait for room
};

}  // namespace lines
