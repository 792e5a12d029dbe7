/*
 * Plays the far side of a line from a test's script, with no real device behind it. Bytes and
 * breaks queue in pending_, and read() hands them out one at a time as their gaps run out, counted
 * from gapStart_. What the far side does also signals an eventfd, which wakes a program polling
 * the line's descriptors until serviceWaiting() drains it. What the program writes gathers in
 * transmitted_ for the test to take.
 */
#include "support/scripted_line.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/calls/clock.h"

namespace lines {

ScriptedLine::ScriptedLine() : actedFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (actedFd_ < 0) {
    std::perror("scripted line: eventfd");
    std::abort();
  }
}

ScriptedLine::~ScriptedLine() { ::close(actedFd_); }

void ScriptedLine::farSideActed() {
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(actedFd_, &one, sizeof one);
}

void ScriptedLine::setModemInputs(const ModemInputs& inputs) {
  if (inputs == inputs_) return;
  inputs_ = inputs;
  farSideActed();
}

void ScriptedLine::setAcceptingWrites(bool accepting) {
  // Only the change from refusing to accepting wakes the program, which may have output waiting.
  if (accepting && !acceptingWrites_) farSideActed();
  acceptingWrites_ = accepting;
}

void ScriptedLine::addWaitDescriptors(std::vector<pollfd>& descriptors) const {
  descriptors.push_back(pollfd{actedFd_, POLLIN, 0});
}

void ScriptedLine::serviceWaiting(std::span<const pollfd> seen, uint64_t now) {
  for (const pollfd& descriptor : seen) {
    if (descriptor.revents == 0) continue;
    uint64_t count = 0;
    // One read sets the eventfd's counter back to zero, however many acts it had added up.
    [[maybe_unused]] const ssize_t got = ::read(actedFd_, &count, sizeof count);
  }
  service(now);
}

uint64_t ScriptedLine::nextEventMicros() const {
  // A front byte without a gap needs no timer, as it is readable at once.
  if (closed_ || pending_.empty() || pending_.front().gapMicros == 0) return noLineEvent;
  if (honourRts_ && !outputs_.rts) return noLineEvent;  // RTS coming on is the program's act
  return gapStart_ + pending_.front().gapMicros;
}

void ScriptedLine::send(std::string_view bytes, uint64_t gapMicros) {
  if (closed_) return;
  // On an empty queue the gap runs from now: "ab" sent at 1000 with gap 100 makes a due at 1100.
  if (pending_.empty()) gapStart_ = platform::machineMicros();
  for (char c : bytes) {
    pending_.push_back({{static_cast<uint8_t>(c), nextMarks_}, gapMicros});
    // Marks go on the first byte only; an empty send keeps them for a later one.
    nextMarks_ = 0;
  }
  if (!bytes.empty()) farSideActed();
}

void ScriptedLine::sendBreak() {
  if (closed_) return;
  if (pending_.empty()) gapStart_ = platform::machineMicros();
  pending_.push_back({{0x00, receivedBreak}, 0});
  farSideActed();
}

void ScriptedLine::markNextByte(uint8_t marks) { nextMarks_ |= marks; }

void ScriptedLine::hangUp() {
  closed_ = true;
  inputs_.dcd = false;
  pending_.clear();
  farSideActed();
}

std::string ScriptedLine::takeTransmitted() {
  // The whole transcript stays; only the mark of what was taken moves on.
  std::string taken = transmitted_.substr(takenUpTo_);
  takenUpTo_ = transmitted_.size();
  return taken;
}

size_t ScriptedLine::write(std::span<const uint8_t> bytes, uint64_t) {
  const size_t count = acceptingWrites_ ? bytes.size() : 0;
  for (size_t i = 0; i < count; ++i) {
    transmitted_.push_back(static_cast<char>(bytes[i]));
    if (onTransmit_) onTransmit_(bytes[i]);
  }
  return count;
}

ReadResult ScriptedLine::read(Received& received, uint64_t now) {
  if (closed_) return ReadResult::closed;
  if (pending_.empty()) return ReadResult::empty;
  if (honourRts_ && !outputs_.rts) return ReadResult::empty;
  const Pending& front = pending_.front();
  if (now - gapStart_ < front.gapMicros) return ReadResult::empty;
  received = front.received;
  pending_.pop_front();
  // The next gap starts at the actual read, so a late reader delays the bytes behind it.
  gapStart_ = now;
  return ReadResult::good;
}

void ScriptedLine::setFrameFormat(const FrameFormat& format) {
  if (formatGiven_ && format == format_) return;
  // The first format given is the starting point and doesn't count as a change.
  if (formatGiven_) ++formatChanges_;
  format_ = format;
  formatGiven_ = true;
}

void ScriptedLine::setModemOutputs(const ModemOutputs& outputs, uint64_t) {
  if (outputs == outputs_) return;
  if (outputs.dtr != outputs_.dtr) ++dtrChanges_;
  if (outputs.rts != outputs_.rts) ++rtsChanges_;
  outputs_ = outputs;
  if (onModemOutputs_) onModemOutputs_(outputs_);
}

void ScriptedLine::setBreak(bool on) {
  if (on && !breakOn_) ++breaksSent_;
  breakOn_ = on;
}

}  // namespace lines
