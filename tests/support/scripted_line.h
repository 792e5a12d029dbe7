// A line whose far side a test plays: it queues what the "caller" or "modem" sends,
// sets the modem inputs, and reads back what the UART transmitted, with the modem
// outputs and line settings the program chose and how often it changed them.
// Attach it with pc::attachLine. Everything here is in memory; time is machine time
// (what the UART hands in, and the platform's clock for what the test sends).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "platform/line/line.h"

namespace lines {

class ScriptedLine final : public Line {
 public:
  // ---- the far side sends
  // Queues bytes for the UART to receive. With a gap, each byte becomes available
  // `gapMicros` of machine time after the one before it was taken (the first one
  // after the moment it is queued, or after the byte queued before it).
  void send(std::string_view bytes, uint64_t gapMicros = 0);
  // Queues a break: a 0x00 character marked as a break.
  void sendBreak();
  // The next byte queued by send() carries these marks (receivedParityError, ...).
  void markNextByte(uint8_t marks);
  // Bytes queued and not yet taken by the UART.
  size_t pendingCount() const { return pending_.size(); }

  void setModemInputs(const ModemInputs& inputs);
  void setCarrier(bool on) { setModemInputs({.dcd = on, .cts = inputs_.cts, .dsr = inputs_.dsr, .ri = inputs_.ri}); }
  void setCts(bool on) { setModemInputs({.dcd = inputs_.dcd, .cts = on, .dsr = inputs_.dsr, .ri = inputs_.ri}); }
  void setDsr(bool on) { setModemInputs({.dcd = inputs_.dcd, .cts = inputs_.cts, .dsr = on, .ri = inputs_.ri}); }
  void setRing(bool on) { setModemInputs({.dcd = inputs_.dcd, .cts = inputs_.cts, .dsr = inputs_.dsr, .ri = on}); }
  const ModemInputs& inputs() const { return inputs_; }
  // The far side goes away: carrier off, reads say closed, queued bytes dropped.
  void hangUp();
  bool isClosed() const { return closed_; }

  // While set, queued bytes are held back as long as the UART's RTS is off.
  void setHonourRts(bool honour) { honourRts_ = honour; }
  // While cleared, write() takes nothing (a full send buffer); the UART holds its
  // bytes and THRE stays clear until the line takes them.
  void setAcceptingWrites(bool accepting);

  // ---- what the UART did
  const std::string& transmitted() const { return transmitted_; }
  // Returns what was transmitted since the last take and forgets it.
  std::string takeTransmitted();
  // Called for each byte as it goes onto the line, e.g. for a modem that answers a
  // command. It runs inside the program's port I/O: it may queue bytes with send()
  // and change inputs, but must not call the platform.
  void onTransmit(std::function<void(uint8_t)> reaction) { onTransmit_ = std::move(reaction); }
  // Called whenever DTR or RTS changes, with the new outputs (same rules as above).
  void onModemOutputs(std::function<void(const ModemOutputs&)> reaction) {
    onModemOutputs_ = std::move(reaction);
  }

  const ModemOutputs& outputs() const { return outputs_; }
  bool dtr() const { return outputs_.dtr; }
  bool rts() const { return outputs_.rts; }
  int dtrChanges() const { return dtrChanges_; }
  int rtsChanges() const { return rtsChanges_; }
  const FrameFormat& frameFormat() const { return format_; }
  // Changes of the format after the first one the UART gave (at attach).
  int frameFormatChanges() const { return formatChanges_; }
  bool breakOn() const { return breakOn_; }
  // Times a break was started.
  int breaksSent() const { return breaksSent_; }

  // ---- Line
  ScriptedLine();
  ~ScriptedLine() override;
  ScriptedLine(const ScriptedLine&) = delete;
  ScriptedLine& operator=(const ScriptedLine&) = delete;
  size_t write(std::span<const uint8_t> bytes, uint64_t now) override;
  ReadResult read(Received& received, uint64_t now) override;
  void setFrameFormat(const FrameFormat& format) override;
  ModemInputs modemInputs() override { return inputs_; }
  void setModemOutputs(const ModemOutputs& outputs, uint64_t now) override;
  void setBreak(bool on) override;
  // A waiting program sleeps on an eventfd that the far side's every act (bytes sent,
  // a modem input changed, room again, a hang-up) makes ready, as a socket's or a
  // device's descriptor would be: a sleep of the test platform ends at that moment. A
  // byte sent with a gap is a timed event at the end of its gap.
  void addWaitDescriptors(std::vector<pollfd>& descriptors) const override;
  void serviceWaiting(std::span<const pollfd> seen, uint64_t now) override;
  uint64_t nextEventMicros() const override;

 private:
  void farSideActed();

  struct Pending {
    Received received;
    uint64_t gapMicros;
  };
  std::deque<Pending> pending_;
  // Machine time from which the gap of the front byte counts.
  uint64_t gapStart_ = 0;
  uint8_t nextMarks_ = 0;
  ModemInputs inputs_;
  bool closed_ = false;
  int actedFd_ = -1;  // the eventfd the far side's acts make ready
  bool honourRts_ = false;
  bool acceptingWrites_ = true;

  std::string transmitted_;
  size_t takenUpTo_ = 0;
  std::function<void(uint8_t)> onTransmit_;
  std::function<void(const ModemOutputs&)> onModemOutputs_;
  ModemOutputs outputs_;
  int dtrChanges_ = 0;
  int rtsChanges_ = 0;
  FrameFormat format_;
  bool formatGiven_ = false;
  int formatChanges_ = 0;
  bool breakOn_ = false;
  int breaksSent_ = 0;
};

}  // namespace lines
