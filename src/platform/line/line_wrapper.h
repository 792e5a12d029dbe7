// A line in front of another one (a character set, a modem): every call goes on to
// the line behind it unless the wrapper changes it, and the bytes the wrapper owes
// that line wait in order until it takes them. The waits see the inner line's
// descriptors and timed work, so a wrapper never hides when its line needs service.
// Internal to the platform.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/line/line.h"

namespace lines {

class LineWrapper : public Line {
 public:
  explicit LineWrapper(std::shared_ptr<Line> line) : line_(std::move(line)) {}

  ReadResult read(Received& received, uint64_t now) override { return line_->read(received, now); }
  void setFrameFormat(const FrameFormat& format) override { line_->setFrameFormat(format); }
  ModemInputs modemInputs() override { return line_->modemInputs(); }
  void setModemOutputs(const ModemOutputs& outputs, uint64_t now) override {
    line_->setModemOutputs(outputs, now);
  }
  void setBreak(bool on) override { line_->setBreak(on); }
  void service(uint64_t now) override;
  int pollDescriptor() const override { return line_->pollDescriptor(); }
  void close() override { line_->close(); }
  void hangUp() override { line_->hangUp(); }
  bool speaksUtf8() const override { return line_->speaksUtf8(); }
  void addWaitDescriptors(std::vector<pollfd>& descriptors) const override {
    line_->addWaitDescriptors(descriptors);
  }
  void serviceWaiting(std::span<const pollfd> seen, uint64_t now) override;
  uint64_t nextEventMicros() const override { return line_->nextEventMicros(); }

 protected:
  // Offers the line what it has not taken yet; true when all of it went.
  bool passOn(uint64_t now);

  std::shared_ptr<Line> line_;
  std::string toLine_;  // owed to the line, in order
};

}  // namespace lines
