#include "platform/line/serial_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/line/received_queue.h"

namespace lines {
namespace {

constexpr size_t inputLowWater = 4096;
constexpr size_t outputHighWater = 4096;

struct NamedSpeed {
  uint32_t bitsPerSecond;
  speed_t speed;
};
constexpr NamedSpeed speeds[] = {
    {50, B50},       {75, B75},       {110, B110},     {134, B134},       {150, B150},
    {200, B200},     {300, B300},     {600, B600},     {1200, B1200},     {1800, B1800},
    {2400, B2400},   {4800, B4800},   {9600, B9600},   {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200},
};

// The nearest standard speed at or below the programmed one (divisors give odd rates).
speed_t speedFor(uint32_t bitsPerSecond) {
  speed_t chosen = B50;
  for (const NamedSpeed& entry : speeds) {
    if (entry.bitsPerSecond <= bitsPerSecond) chosen = entry.speed;
  }
  return chosen;
}

}  // namespace

void ParmrkDecoder::decode(uint8_t byte, bool parityEnabled, std::deque<Received>& out) {
  switch (marked_) {
    case 0:
      if (byte == 0xFF) {
        marked_ = 1;
      } else {
        out.push_back(Received{.byte = byte, .marks = 0});
      }
      return;
    case 1:
      marked_ = byte == 0x00 ? 2 : 0;
      // FF FF is a data 0xFF; FF then anything else cannot come from the driver, so
      // both bytes are taken as data.
      if (byte == 0xFF) out.push_back(Received{.byte = 0xFF, .marks = 0});
      else if (byte != 0x00) {
        out.push_back(Received{.byte = 0xFF, .marks = 0});
        out.push_back(Received{.byte = byte, .marks = 0});
      }
      return;
    default:
      marked_ = 0;
      if (byte == 0x00) {
        out.push_back(Received{.byte = 0x00, .marks = receivedBreak});
      } else {
        out.push_back(Received{.byte = byte,
                               .marks = parityEnabled ? receivedParityError : receivedFramingError});
      }
      return;
  }
}

void applyFrameFormat(const FrameFormat& format, termios& modes) {
  cfmakeraw(&modes);
  modes.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | IGNPAR | ISTRIP | IXON | IXOFF);
  modes.c_iflag |= PARMRK;
  modes.c_cflag |= CREAD | CLOCAL;
  modes.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  switch (format.dataBits) {
    case 5: modes.c_cflag |= CS5; break;
    case 6: modes.c_cflag |= CS6; break;
    case 7: modes.c_cflag |= CS7; break;
    default: modes.c_cflag |= CS8; break;
  }
  switch (format.parity) {
    case Parity::none: break;
    case Parity::odd: modes.c_cflag |= PARENB | PARODD; break;
    case Parity::even: modes.c_cflag |= PARENB; break;
    // With CMSPAR the parity bit is fixed: PARODD set gives mark, clear gives space.
    case Parity::mark: modes.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case Parity::space: modes.c_cflag |= PARENB | CMSPAR; break;
  }
  if (format.parity != Parity::none) modes.c_iflag |= INPCK;
  else modes.c_iflag &= ~static_cast<tcflag_t>(INPCK);
  // One and a half stop bits exist only with five data bits, where CSTOPB means them.
  if (format.stopBits != StopBits::one) modes.c_cflag |= CSTOPB;
  modes.c_cc[VMIN] = 0;
  modes.c_cc[VTIME] = 0;
  const speed_t speed = speedFor(format.bitsPerSecond);
  cfsetispeed(&modes, speed);
  cfsetospeed(&modes, speed);
}

SerialLine::SerialLine(int fd) : fd_(fd) {
  const int flags = fcntl(fd_, F_GETFL);
  if (flags >= 0) fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
  int bits = 0;
  modemLines_ = ioctl(fd_, TIOCMGET, &bits) == 0;
  setFrameFormat(FrameFormat{});
  readModemLines();
}

SerialLine::~SerialLine() { close(); }

void SerialLine::setFrameFormat(const FrameFormat& format) {
  if (!open_) return;
  termios modes{};
  if (tcgetattr(fd_, &modes) != 0) return;
  applyFrameFormat(format, modes);
  parity_ = format.parity != Parity::none;
  tcsetattr(fd_, TCSANOW, &modes);
}

void SerialLine::setModemOutputs(const ModemOutputs& outputs, uint64_t) {
  if (!open_ || !modemLines_) return;
  int dtr = TIOCM_DTR;
  int rts = TIOCM_RTS;
  ioctl(fd_, outputs.dtr ? TIOCMBIS : TIOCMBIC, &dtr);
  ioctl(fd_, outputs.rts ? TIOCMBIS : TIOCMBIC, &rts);
}

void SerialLine::setBreak(bool on) {
  if (!open_) return;
  ioctl(fd_, on ? TIOCSBRK : TIOCCBRK);
}

size_t SerialLine::write(std::span<const uint8_t> bytes, uint64_t) {
  if (!open_ || gone_) return bytes.size();
  if (output_.size() >= outputHighWater) return 0;
  const size_t taken = std::min(bytes.size(), outputHighWater - output_.size());
  output_.append(reinterpret_cast<const char*>(bytes.data()), taken);
  return taken;
}

ReadResult SerialLine::read(Received& received, uint64_t) {
  return takeReceived(input_, !open_ || gone_, received);
}

void SerialLine::readModemLines() {
  if (!open_ || gone_) {
    inputs_ = {};
    return;
  }
  int bits = 0;
  if (modemLines_ && ioctl(fd_, TIOCMGET, &bits) == 0) {
    inputs_ = ModemInputs{.dcd = (bits & TIOCM_CAR) != 0, .cts = (bits & TIOCM_CTS) != 0,
                          .dsr = (bits & TIOCM_DSR) != 0, .ri = (bits & TIOCM_RNG) != 0};
    return;
  }
  inputs_ = ModemInputs{.dcd = true, .cts = output_.size() < outputHighWater, .dsr = true, .ri = false};
}

void SerialLine::service(uint64_t) {
  if (!open_) return;
  flushOutput();
  takeInput();
  readModemLines();
}

void SerialLine::serviceWaiting(std::span<const pollfd> seen, uint64_t) {
  if (!open_) return;
  bool inputShown = false;
  for (const pollfd& descriptor : seen) {
    if ((descriptor.revents & ~POLLOUT) != 0) inputShown = true;
    if ((descriptor.revents & ~POLLIN) != 0) outputBlocked_ = false;
  }
  if (!outputBlocked_) flushOutput();
  if (inputShown) takeInput();
  // The modem lines give no sign on the descriptor: they are asked at every wait.
  readModemLines();
}

void SerialLine::addWaitDescriptors(std::vector<pollfd>& descriptors) const {
  if (!open_ || gone_) return;
  const short input = input_.size() < inputLowWater ? POLLIN : 0;
  const short output = outputBlocked_ && !output_.empty() ? POLLOUT : 0;
  if ((input | output) != 0) descriptors.push_back(pollfd{fd_, static_cast<short>(input | output), 0});
}

void SerialLine::flushOutput() {
  outputBlocked_ = false;
  while (!output_.empty() && !gone_) {
    const ssize_t sent = ::write(fd_, output_.data(), output_.size());
    if (sent > 0) {
      output_.erase(0, static_cast<size_t>(sent));
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      outputBlocked_ = true;
      return;
    }
    gone_ = true;
  }
}

void SerialLine::takeInput() {
  while (!gone_ && input_.size() < inputLowWater) {
    uint8_t buffer[1024];
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got > 0) {
      for (ssize_t i = 0; i < got; ++i) decoder_.decode(buffer[i], parity_, input_);
      // A short read took all there was: asking again would only find it empty.
      if (static_cast<size_t>(got) < sizeof buffer) return;
      continue;
    }
    // In raw mode with VMIN and VTIME zero a read with nothing there returns 0, and
    // so does one on a device that was hung up (a pty whose other end closed):
    // only poll tells the two apart.
    if (got == 0) {
      pollfd check{fd_, 0, 0};
      if (poll(&check, 1, 0) == 1 && (check.revents & (POLLHUP | POLLERR)) != 0) gone_ = true;
      break;
    }
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (errno == EINTR) continue;
    gone_ = true;  // the device failed; a pty whose other end closed reads EIO
  }
}

void SerialLine::close() {
  if (!open_) return;
  open_ = false;
  inputs_ = {};
  ::close(fd_);
}

}  // namespace lines
