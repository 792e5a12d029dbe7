// A line over a byte stream of the host: a connected socket, a pipe pair, standard
// input and output. Carrier is the stream being up: the peer closing it (end of
// input, at once: what the caller sent before is dropped with it) or the program
// holding DTR off past a short debounce (a hang-up: the line ends the connection
// itself) drops DCD for good. What arrives is read as it comes, so that an end of
// input behind a burst is seen; characters beyond what the line keeps for the UART
// are lost as in an overrun. DSR is on. CTS is on while the gathered output is
// below its high-water mark: what the door writes between two service steps goes
// out in one write, and a host that takes nothing (EAGAIN) fills the gathered
// output, lowers CTS and keeps the rest in the UART. Optionally telnet on the
// stream. The descriptors are taken as line_descriptor.h says: the open files the
// line shares with whoever started the door keep their flags.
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

struct StreamSetup {
  int inputFd = -1;
  int outputFd = -1;         // may equal inputFd
  bool closeOnEnd = true;    // the descriptors are the line's own to close
  bool telnet = false;
  bool askTerminalType = false;  // telnet: ask the client's terminal type (telnet_codec.h)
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
  void setFrameFormat(const FrameFormat&) override {}
  ModemInputs modemInputs() override;
  void setModemOutputs(const ModemOutputs& outputs, uint64_t now) override;
  void setBreak(bool) override {}
  void service(uint64_t now) override;
  int pollDescriptor() const override;
  void close() override;
  void hangUp() override;

 private:
  void takeInput();
  // Queues what came for the UART, as far as there is room.
  void keepInput(std::span<const uint8_t> bytes);
  void flushOutput();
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
};

}  // namespace lines
