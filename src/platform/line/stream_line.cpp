#include "platform/line/stream_line.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace lines {
namespace {

constexpr size_t inputLowWater = 4096;  // read more from the host below this
constexpr size_t readChunk = 4096;

void makeNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

}  // namespace

StreamLine::StreamLine(const StreamSetup& setup) : setup_(setup) {
  makeNonBlocking(setup_.inputFd);
  if (setup_.outputFd != setup_.inputFd) makeNonBlocking(setup_.outputFd);
  if (setup_.socket) {
    const int on = 1;
    setsockopt(setup_.outputFd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  if (setup_.telnet) {
    telnet_ = std::make_unique<TelnetCodec>();
    telnet_->start(output_);
  }
}

StreamLine::~StreamLine() { close(); }

size_t StreamLine::write(std::span<const uint8_t> bytes, uint64_t now) {
  // After a hang-up the bits go nowhere, as on a line without carrier.
  if (!open_ || peerGone_) return bytes.size();
  if (output_.size() >= outputHighWater) return 0;
  const size_t taken = std::min(bytes.size(), outputHighWater - output_.size());
  lastGatheredAt_ = now;
  if (telnet_ != nullptr) {
    telnet_->encode(bytes.first(taken), output_);
  } else {
    output_.append(reinterpret_cast<const char*>(bytes.data()), taken);
  }
  return taken;
}

void StreamLine::setFrameFormat(const FrameFormat& format) {
  const uint32_t bits = 1u + format.dataBits + (format.parity != Parity::none ? 1u : 0u) +
                        (format.stopBits != StopBits::one ? 2u : 1u);
  const uint32_t rate = format.bitsPerSecond != 0 ? format.bitsPerSecond : 1;
  characterMicros_ = (bits * 1'000'000ull + rate - 1) / rate;
}

ReadResult StreamLine::read(Received& received, uint64_t) {
  if (!input_.empty()) {
    received = input_.front();
    input_.pop_front();
    return ReadResult::good;
  }
  return (!open_ || peerGone_) ? ReadResult::closed : ReadResult::empty;
}

ModemInputs StreamLine::modemInputs() {
  const bool up = open_ && !peerGone_;
  return ModemInputs{.dcd = up, .cts = up && output_.size() < outputHighWater, .dsr = true, .ri = false};
}

void StreamLine::setModemOutputs(const ModemOutputs& outputs, uint64_t now) {
  if (outputs.dtr) {
    dtrWasOn_ = true;
    dtrOff_ = false;
    return;
  }
  if (!dtrOff_) dtrOffSince_ = now;
  dtrOff_ = true;
}

bool StreamLine::hangUpDue(uint64_t now) const {
  return dtrWasOn_ && dtrOff_ && now - dtrOffSince_ >= dtrHangUpMicros;
}

bool StreamLine::outputDue(uint64_t now) const {
  if (output_.empty() || outputBlocked_) return false;
  return !wroteOnce_ || now - lastWriteAt_ >= outputGatherMicros || now - lastGatheredAt_ >= characterMicros_;
}

void StreamLine::service(uint64_t now) {
  if (!open_) return;
  if (hangUpDue(now)) {
    flushOutput(now);  // what was written before the drop still goes out
    close();
    return;
  }
  takeInput();
  flushOutput(now);  // with telnet, the answers to what just came in as well
}

void StreamLine::serviceWaiting(std::span<const pollfd> seen, uint64_t now) {
  if (!open_) return;
  if (hangUpDue(now)) {
    flushOutput(now);
    close();
    return;
  }
  bool inputShown = false;
  for (const pollfd& descriptor : seen) {
    if (descriptor.revents == 0) continue;
    if (descriptor.fd == setup_.inputFd && (descriptor.revents & ~POLLOUT) != 0) inputShown = true;
    if (descriptor.fd == setup_.outputFd && (descriptor.revents & ~POLLIN) != 0) outputBlocked_ = false;
  }
  if (inputShown) takeInput();
  if (outputDue(now)) flushOutput(now);
}

void StreamLine::addWaitDescriptors(std::vector<pollfd>& descriptors) const {
  if (!open_ || peerGone_) return;
  // A full input queue takes nothing more: its descriptor would wake every sleep.
  const short input = input_.size() < inputLowWater ? POLLIN : 0;
  const short output = outputBlocked_ && !output_.empty() ? POLLOUT : 0;
  if (setup_.inputFd == setup_.outputFd) {
    if ((input | output) != 0) descriptors.push_back(pollfd{setup_.inputFd, static_cast<short>(input | output), 0});
    return;
  }
  if (input != 0) descriptors.push_back(pollfd{setup_.inputFd, input, 0});
  if (output != 0) descriptors.push_back(pollfd{setup_.outputFd, output, 0});
}

uint64_t StreamLine::nextEventMicros() const {
  if (!open_) return noLineEvent;
  uint64_t next = noLineEvent;
  if (dtrWasOn_ && dtrOff_) next = dtrOffSince_ + dtrHangUpMicros;
  if (!output_.empty() && !outputBlocked_ && !peerGone_) {
    const uint64_t due = wroteOnce_ ? std::min(lastWriteAt_ + outputGatherMicros, lastGatheredAt_ + characterMicros_) : 0;
    next = std::min(next, due);
  }
  return next;
}

void StreamLine::takeInput() {
  while (!peerGone_ && input_.size() < inputLowWater) {
    uint8_t buffer[readChunk];
    const ssize_t got = ::read(setup_.inputFd, buffer, sizeof buffer);
    if (got > 0) {
      const std::span<const uint8_t> bytes(buffer, static_cast<size_t>(got));
      if (telnet_ != nullptr) {
        telnet_->decode(bytes, input_, output_);
      } else {
        for (uint8_t byte : bytes) input_.push_back(Received{.byte = byte, .marks = 0});
      }
      // A short read took all there was: asking again would only find it empty.
      if (static_cast<size_t>(got) < sizeof buffer) return;
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    peerGone_ = true;  // end of stream, or the connection failed
  }
}

void StreamLine::flushOutput(uint64_t now) {
  outputBlocked_ = false;
  // The first write after a quiet spell is most likely the start of an answer that a
  // reader on this host waits for (a board relaying the line, a caller over loopback),
  // and the kernel likes to wake that reader on this CPU: the process gives its time
  // slice up once, so that the reader runs now, not after the rest of the answer has
  // been composed.
  bool yieldAfterWrite = !wroteOnce_ || now - lastWriteAt_ >= outputGatherMicros;
  while (!output_.empty() && !peerGone_) {
    const ssize_t sent = setup_.socket ? ::send(setup_.outputFd, output_.data(), output_.size(), MSG_NOSIGNAL)
                                       : ::write(setup_.outputFd, output_.data(), output_.size());
    if (sent > 0) {
      output_.erase(0, static_cast<size_t>(sent));
      wroteOnce_ = true;
      lastWriteAt_ = now;
      if (yieldAfterWrite) sched_yield();
      yieldAfterWrite = false;
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      outputBlocked_ = true;
      return;
    }
    peerGone_ = true;  // the peer went away (EPIPE, ECONNRESET, ...)
    output_.clear();
  }
}

int StreamLine::pollDescriptor() const { return open_ && !peerGone_ ? setup_.inputFd : -1; }

void StreamLine::close() {
  if (!open_) return;
  open_ = false;
  input_.clear();
  output_.clear();
  if (!setup_.closeOnEnd) return;
  if (setup_.socket) ::shutdown(setup_.inputFd, SHUT_RDWR);
  ::close(setup_.inputFd);
  if (setup_.outputFd != setup_.inputFd) ::close(setup_.outputFd);
}

}  // namespace lines
