#include "platform/line/stream_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/line/received_queue.h"

namespace lines {
namespace {

constexpr size_t readChunk = 4096;
// Read from the host at most this much per service step, whatever the door takes.
constexpr size_t drainPerService = 16 * readChunk;

ssize_t readSome(const LineDescriptor& from, uint8_t* buffer, size_t size) {
  if (from.use == DescriptorUse::socket) return ::recv(from.fd, buffer, size, MSG_DONTWAIT);
  return ::read(from.fd, buffer, size);
}

ssize_t writeSome(const LineDescriptor& to, const char* bytes, size_t size) {
  if (to.use == DescriptorUse::socket) return ::send(to.fd, bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL);
  return ::write(to.fd, bytes, size);
}

}  // namespace

void keepWithinBound(std::deque<Received>& input, size_t before, size_t kept, bool& overrun) {
  if (overrun && input.size() > before) {
    input[before].marks |= receivedAfterOverrun;
    overrun = false;
  }
  if (input.size() > kept) {
    input.resize(kept);
    overrun = true;
  }
}

StreamLine::StreamLine(const StreamSetup& setup) : setup_(setup) {
  if (setup_.outputFd == setup_.inputFd) {
    inputDescriptor_ = takeDescriptor(setup_.inputFd, O_RDWR);
  } else {
    inputDescriptor_ = takeDescriptor(setup_.inputFd, O_RDONLY);
    outputDescriptor_ = takeDescriptor(setup_.outputFd, O_WRONLY);
  }
  if (setup_.telnet) {
    telnet_ = std::make_unique<TelnetCodec>(setup_.askTerminalType);
    telnet_->start(output_);
  }
}

StreamLine::~StreamLine() { close(); }

TerminalTypeAnswer StreamLine::terminalType() const {
  return telnet_ != nullptr ? telnet_->terminalType() : TerminalTypeAnswer{};
}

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
  return takeReceived(input_, !open_ || peerGone_, received);
}

ModemInputs StreamLine::modemInputs() {
  const bool up = open_ && !peerGone_;
  // CTS is the gathered output's room: a line whose peer has gone takes everything
  // (into nothing), so CTS stays on and a sender that waits for it runs on to its next
  // carrier check instead of waiting for a CTS that no one will raise.
  return ModemInputs{.dcd = up, .cts = !up || output_.size() < outputHighWater, .dsr = true, .ri = false};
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

const LineDescriptor& StreamLine::outputTarget() const {
  return outputDescriptor_.found >= 0 ? outputDescriptor_ : inputDescriptor_;
}

void StreamLine::service(uint64_t now) {
  if (!open_) return;
  if (hangUpDue(now)) {
    flushOutput(now);  // what was written before the drop still goes out
    hangUp();
    return;
  }
  takeInput(true);
  flushOutput(now);  // with telnet, the answers to what just came in as well
}

void StreamLine::serviceWaiting(std::span<const pollfd> seen, uint64_t now) {
  if (!open_) return;
  if (hangUpDue(now)) {
    flushOutput(now);
    hangUp();
    return;
  }
  bool inputShown = false;
  bool endShown = false;  // the peer's end: read on to it, behind whatever came first
  for (const pollfd& descriptor : seen) {
    if (descriptor.revents == 0) continue;
    if (descriptor.fd == inputDescriptor_.fd && (descriptor.revents & ~POLLOUT) != 0) inputShown = true;
    if (descriptor.fd == inputDescriptor_.fd && (descriptor.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) {
      endShown = true;
    }
    if (descriptor.fd == outputTarget().fd && (descriptor.revents & ~(POLLIN | POLLRDHUP)) != 0) outputBlocked_ = false;
  }
  if (inputShown) takeInput(endShown);
  if (outputDue(now)) flushOutput(now);
}

void StreamLine::addWaitDescriptors(std::vector<pollfd>& descriptors) const {
  if (!open_ || peerGone_) return;
  // POLLRDHUP: a socket's peer that shuts its sending side wakes the wait at once.
  constexpr short input = POLLIN | POLLRDHUP;
  const short output = outputBlocked_ && !output_.empty() ? POLLOUT : 0;
  if (outputTarget().fd == inputDescriptor_.fd) {
    descriptors.push_back(pollfd{inputDescriptor_.fd, static_cast<short>(input | output), 0});
    return;
  }
  descriptors.push_back(pollfd{inputDescriptor_.fd, input, 0});
  if (output != 0) descriptors.push_back(pollfd{outputTarget().fd, output, 0});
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

void StreamLine::takeInput(bool toTheEnd) {
  // The host's buffers are drained even while the door takes nothing: a caller who
  // sent a burst and closed must be seen to have gone (the end of input comes behind
  // the burst), not played on for minutes. What the line cannot keep is lost, as
  // on a serial line that overruns.
  size_t readNow = 0;
  while (!peerGone_ && readNow < drainPerService) {
    uint8_t buffer[readChunk];
    const ssize_t got = readSome(inputDescriptor_, buffer, sizeof buffer);
    if (got > 0) {
      readNow += static_cast<size_t>(got);
      keepInput(std::span<const uint8_t>(buffer, static_cast<size_t>(got)));
      // A short read took all there was: asking again would only find it empty.
      if (!toTheEnd && static_cast<size_t>(got) < sizeof buffer) return;
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    losePeer();  // end of stream, or the connection failed
    return;
  }
  // More is waiting than one step reads: the caller may have closed behind it.
  if (!peerGone_ && peerHungUp()) losePeer();
}

void StreamLine::keepInput(std::span<const uint8_t> bytes) {
  const size_t before = input_.size();
  if (telnet_ != nullptr) {
    telnet_->decode(bytes, input_, output_);
  } else {
    for (uint8_t byte : bytes) input_.push_back(Received{.byte = byte, .marks = 0});
  }
  if (input_.size() > before) typedSinceWrite_ = true;
  keepWithinBound(input_, before, setup_.keepAllInput ? SIZE_MAX : inputKept, overrun_);
}

bool StreamLine::peerHungUp() const {
  // POLLRDHUP: a socket's peer has shut down its sending side; POLLHUP: a pipe has
  // no writer left, or a terminal was hung up. Both are told with data still unread.
  pollfd check{inputDescriptor_.fd, POLLRDHUP, 0};
  return ::poll(&check, 1, 0) == 1 && (check.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

void StreamLine::losePeer() {
  peerGone_ = true;
  input_.clear();
}

void StreamLine::flushOutput(uint64_t now) {
  outputBlocked_ = false;
  // The first write after the caller typed is most likely the start of the answer a
  // reader on this host waits for (a board relaying the line, a caller over loopback),
  // and the kernel likes to wake that reader on this CPU: the process gives its time
  // slice up once, so that the reader runs now, not after the rest of the answer has
  // been composed. Only then: on a busy host a yield costs a whole slice, and one per
  // write of a long screen would leave the caller waiting seconds for it.
  bool yieldAfterWrite = typedSinceWrite_;
  while (!output_.empty() && !peerGone_) {
    const ssize_t sent = writeSome(outputTarget(), output_.data(), output_.size());
    if (sent > 0) {
      output_.erase(0, static_cast<size_t>(sent));
      wroteOnce_ = true;
      lastWriteAt_ = now;
      if (yieldAfterWrite) {
        sched_yield();
        ++slicesGivenUp_;
      }
      yieldAfterWrite = false;
      typedSinceWrite_ = false;
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      outputBlocked_ = true;
      return;
    }
    losePeer();  // the peer went away (EPIPE, ECONNRESET, ...)
    output_.clear();
  }
}

int StreamLine::pollDescriptor() const { return open_ && !peerGone_ ? inputDescriptor_.fd : -1; }

void StreamLine::close() {
  if (!open_) return;
  open_ = false;
  input_.clear();
  output_.clear();
  releaseDescriptor(inputDescriptor_, setup_.closeOnEnd);
  releaseDescriptor(outputDescriptor_, setup_.closeOnEnd);
}

void StreamLine::hangUp() {
  if (!open_) return;
  // Shut down, not just closed: the connection ends for a board that holds the
  // socket too. A pipe's other ends are not the door's to close.
  for (const LineDescriptor* held : {&inputDescriptor_, &outputDescriptor_}) {
    if (held->use == DescriptorUse::socket) ::shutdown(held->fd, SHUT_RDWR);
  }
  close();
}

}  // namespace lines
