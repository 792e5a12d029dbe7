#include "platform/line/stream_line.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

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

size_t StreamLine::write(std::span<const uint8_t> bytes, uint64_t) {
  // After a hang-up the bits go nowhere, as on a line without carrier.
  if (!open_ || peerGone_) return bytes.size();
  if (output_.size() >= outputHighWater) return 0;
  const size_t taken = std::min(bytes.size(), outputHighWater - output_.size());
  if (telnet_ != nullptr) {
    telnet_->encode(bytes.first(taken), output_);
  } else {
    output_.append(reinterpret_cast<const char*>(bytes.data()), taken);
  }
  return taken;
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

void StreamLine::service(uint64_t now) {
  if (!open_) return;
  if (dtrWasOn_ && dtrOff_ && now - dtrOffSince_ >= dtrHangUpMicros) {
    flushOutput();  // what was written before the drop still goes out
    close();
    return;
  }
  flushOutput();
  takeInput();
  flushOutput();  // telnet answers to what just came in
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
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    peerGone_ = true;  // end of stream, or the connection failed
  }
}

void StreamLine::flushOutput() {
  while (!output_.empty() && !peerGone_) {
    const ssize_t sent = setup_.socket ? ::send(setup_.outputFd, output_.data(), output_.size(), MSG_NOSIGNAL)
                                       : ::write(setup_.outputFd, output_.data(), output_.size());
    if (sent > 0) {
      output_.erase(0, static_cast<size_t>(sent));
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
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
