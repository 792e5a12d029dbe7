/*
 * Turns a port's configuration into a ready line without ever sleeping. start() handles what can
 * be settled at once; the owner then waits on waitDescriptor() until waitDeadline() and calls
 * step(), repeating until done(). stage_ decides what a step does and which descriptor and
 * deadline the next wait has, so both must be asked anew before each wait. Every path ends in
 * finish() or fail(), which set the stage to done. checkLine() is separate and makes some of the
 * same tests beforehand, keeping nothing open.
 */
#include "platform/line/open_line.h"

#include <fcntl.h>
#include <netdb.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/line/charset_line.h"
#include "platform/line/serial_line.h"
#include "platform/line/stream_line.h"
#include "platform/line/virtual_modem.h"
#include "platform/line/websocket_line.h"

namespace lines {
namespace {

// Reads errno, so it must be called before anything else can overwrite the failed call's reason.
std::string systemError(const std::string& name, const std::string& what) {
  return name + ": " + what + ": " + std::strerror(errno);
}

std::string hostAndPort(const LineConfig& wanted) { return wanted.host + ":" + std::to_string(wanted.port); }

// The host name as getaddrinfo takes it: an IPv6 address without its brackets.
std::string bareHost(const std::string& host) {
  // "[::1]" has five characters and becomes "::1"; a bare "[]" is too short and stays as it is.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
  return host;
}

// The addresses to listen on, or nullptr and `error`.
addrinfo* listenAddresses(const LineConfig& wanted, const std::string& name, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(wanted.port);
  // getaddrinfo returns its own error codes, hence gai_strerror and not systemError(). On success
  // the caller owns the list and must release it with freeaddrinfo.
  if (const int failed = getaddrinfo(bareHost(wanted.host).c_str(), port.c_str(), &hints, &found); failed != 0) {
    error = name + ": cannot listen on " + hostAndPort(wanted) + ": " + gai_strerror(failed);
    return nullptr;
  }
  return found;
}

bool isSocket(int fd) {
  struct stat facts {};
  return fstat(fd, &facts) == 0 && S_ISSOCK(facts.st_mode);
}

// Standard input and output as one socket, as inetd hands a connection over.
bool standardIoIsOneSocket() {
  struct stat input {};
  struct stat output {};
  // Equal device and inode numbers mean the same socket, so testing the type of the input alone
  // covers the output too.
  return fstat(STDIN_FILENO, &input) == 0 && fstat(STDOUT_FILENO, &output) == 0 && S_ISSOCK(input.st_mode) &&
         input.st_dev == output.st_dev && input.st_ino == output.st_ino;
}

// F_GETFD changes nothing and fails on a number that is not open, which makes it a harmless probe.
bool descriptorOpen(int fd) { return fcntl(fd, F_GETFD) >= 0; }

// Not set: a telnet client is asked, inside WebSocket frames too; a browser's page
// (a WebSocket without telnet) speaks UTF-8; everything else, code page 437.
CharsetChoice defaultCharset(const LineConfig& wanted) {
  if (wanted.telnet) return CharsetChoice::askClient;
  return wanted.websocket != WebSocketChoice::off ? CharsetChoice::utf8 : CharsetChoice::cp437;
}

}  // namespace

// Passing here does not promise that start() succeeds. A tcp-listen host is only resolved, so a
// port already in use shows up later, at bind. A serial device is only looked at with stat:
// /dev/null is a character device and passes, but start() turns it down at isatty.
std::string checkLine(const LineConfig& wanted, const std::string& name) {
  switch (wanted.kind) {
    case LineKind::tcpListen: {
      std::string error;
      addrinfo* found = listenAddresses(wanted, name, error);
      if (found != nullptr) freeaddrinfo(found);
      return error;
    }
    case LineKind::fd:
      for (const int fd : {wanted.inputFd, wanted.outputFd}) {
        if (!descriptorOpen(fd)) return name + ": descriptor " + std::to_string(fd) + " is not open";
      }
      return {};
    case LineKind::serial: {
      struct stat facts {};
      if (stat(wanted.device.c_str(), &facts) != 0) return systemError(name, "cannot open " + wanted.device);
      if (!S_ISCHR(facts.st_mode)) return name + ": " + wanted.device + " is not a terminal device";
      return {};
    }
    case LineKind::stdio:
    case LineKind::none:
      return {};
  }
  return {};
}

LineOpening::LineOpening(const LineConfig& wanted, std::string name) : wanted_(wanted), name_(std::move(name)) {}

// Closes only what the opening still holds. Descriptors count as its own during the upgrading
// stage, and then only if closeOnEnd says so.
LineOpening::~LineOpening() {
  if (listener_ >= 0) ::close(listener_);
  if (stage_ == Stage::upgrading && upgrade_.closeOnEnd) {
    ::close(upgrade_.inputFd);
    // A socket serves as both input and output; closing its number twice could hit an unrelated
    // descriptor opened in between.
    if (upgrade_.outputFd != upgrade_.inputFd) ::close(upgrade_.outputFd);
  }
}

void LineOpening::start(uint64_t now) {
  switch (wanted_.kind) {
    case LineKind::none:
      finish(nullptr, false);
      return;
    case LineKind::tcpListen:
      listen();
      return;
    case LineKind::fd:
      if (!descriptorOpen(wanted_.inputFd) || !descriptorOpen(wanted_.outputFd)) {
        fail(name_ + ": descriptor " + std::to_string(wanted_.inputFd) + " is not open");
        return;
      }
      // Must be known before the stream begins: beginStream() decides by it about SIGPIPE, and
      // finish() about the virtual modem.
      streamOnASocket_ = wanted_.inputFd == wanted_.outputFd && isSocket(wanted_.inputFd);
      beginUpgrade(wanted_.inputFd, wanted_.outputFd, true, now);
      return;
    case LineKind::stdio:
      streamOnASocket_ = standardIoIsOneSocket();
      // The process keeps its standard descriptors.
      beginUpgrade(STDIN_FILENO, STDOUT_FILENO, false, now);
      return;
    case LineKind::serial: {
      // O_NOCTTY keeps the device from becoming the process's controlling terminal, and O_NONBLOCK
      // keeps the open from hanging until a serial port has carrier.
      const int fd = ::open(wanted_.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) {
        fail(systemError(name_, "cannot open " + wanted_.device));
        return;
      }
      if (!isatty(fd)) {
        ::close(fd);
        fail(name_ + ": " + wanted_.device + " is not a terminal device");
        return;
      }
      finish(std::make_shared<SerialLine>(fd), false);
      return;
    }
  }
}

void LineOpening::listen() {
  std::string error;
  addrinfo* found = listenAddresses(wanted_, name_, error);
  if (found == nullptr) {
    fail(error);
    return;
  }
  // Stops at the first address that can be listened on, so a name with several addresses is served
  // on one of them.
  for (addrinfo* a = found; a != nullptr && listener_ < 0; a = a->ai_next) {
    listener_ = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (listener_ < 0) continue;
    const int on = 1;
    // Lets the port be bound again while connections of an earlier run linger in TIME_WAIT.
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(listener_, a->ai_addr, a->ai_addrlen) != 0 || ::listen(listener_, 1) != 0) {
      // close may change errno, from which the message after the loop takes its reason; the last
      // address tried is the one reported.
      const int why = errno;
      ::close(listener_);
      listener_ = -1;
      errno = why;
    }
  }
  freeaddrinfo(found);
  if (listener_ < 0) {
    fail(systemError(name_, "cannot listen on " + hostAndPort(wanted_)));
    return;
  }
  stage_ = Stage::listening;
}

void LineOpening::step(uint64_t now) {
  switch (stage_) {
    case Stage::listening:
      acceptCaller(now);
      return;
    case Stage::upgrading:
      readRequest(now);
      return;
    case Stage::askingTerminalType: {
      // Service first, so that an answer that has just arrived counts even when the deadline has
      // passed.
      asked_->service(now);
      const TerminalTypeAnswer answer = askedAnswer_();
      const bool answered = answer.state != TerminalTypeAnswer::State::awaited;
      const bool gone = !asked_->modemInputs().dcd;
      // Asked at 5,000,000, the client has until 6,000,000: a step at 5,999,999 waits on, one at
      // 6,000,000 goes ahead. A late answer or a lost carrier is no failure; the line is handed
      // over without a CharsetLine.
      if (!answered && !gone && now < askedUntil_) return;
      std::shared_ptr<Line> line = std::move(asked_);
      if (answer.state == TerminalTypeAnswer::State::named &&
          charsetForTerminalType(answer.name) == CharsetChoice::utf8) {
        line = std::make_shared<CharsetLine>(std::move(line));
      }
      // The function holds its own reference to the line, which would otherwise live as long as
      // this object.
      askedAnswer_ = nullptr;
      finish(std::move(line), streamOnASocket_);
      return;
    }
    case Stage::notStarted:
    case Stage::done:
      return;
  }
}

void LineOpening::acceptCaller(uint64_t now) {
  const int caller = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  if (caller < 0) {
    // Nobody yet, or a caller who gave up before being taken: wait on.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED) return;
    fail(systemError(name_, "no caller on " + hostAndPort(wanted_)));
    return;
  }
  streamOnASocket_ = true;
  if (wanted_.websocket == WebSocketChoice::handshake) {
    // The listener stays open until the call is made: a browser fetches the page first.
    beginUpgrade(caller, caller, true, now);
    return;
  }
  // The door serves one call: nobody else is let in.
  ::close(listener_);
  // Without the reset the destructor would close this number again, perhaps after it was reused.
  listener_ = -1;
  beginStream(caller, caller, true, now);
}

// Builds the line from the inside out: StreamLine, then WebSocketLine if wanted, then CharsetLine,
// with finish() adding the modem outermost. Under WebSocket, telnet and its question move to the
// WebSocketLine, because the telnet bytes travel inside the frames.
void LineOpening::beginStream(int inputFd, int outputFd, bool closeOnEnd, uint64_t now) {
  // A pipe whose reader has gone must end the call, not the process.
  if (!streamOnASocket_) signal(SIGPIPE, SIG_IGN);
  CharsetChoice charset = wanted_.charset;
  if (charset == CharsetChoice::byLine) charset = defaultCharset(wanted_);
  // Without telnet there is no way to ask, so askClient then ends up with no CharsetLine.
  const bool ask = charset == CharsetChoice::askClient && wanted_.telnet;
  const bool websocket = wanted_.websocket != WebSocketChoice::off;
  auto stream = std::make_shared<StreamLine>(StreamSetup{.inputFd = inputFd,
                                                         .outputFd = outputFd,
                                                         .closeOnEnd = closeOnEnd,
                                                         .telnet = wanted_.telnet && !websocket,
                                                         .askTerminalType = ask && !websocket,
                                                         .keepAllInput = websocket});
  std::shared_ptr<Line> line = stream;
  askedAnswer_ = [stream] { return stream->terminalType(); };
  if (websocket) {
    auto frames = std::make_shared<WebSocketLine>(std::move(line), wanted_.telnet, ask);
    askedAnswer_ = [frames] { return frames->terminalType(); };
    line = std::move(frames);
  }
  if (ask) {
    asked_ = std::move(line);
    askedUntil_ = now + terminalTypeWaitMicros;
    stage_ = Stage::askingTerminalType;
    // The stage, line and deadline must be set before this call, which may already finish the
    // opening.
    step(now);  // the negotiation goes out now; an answer may be waiting already
    return;
  }
  askedAnswer_ = nullptr;
  if (charset == CharsetChoice::utf8) line = std::make_shared<CharsetLine>(std::move(line));
  finish(std::move(line), streamOnASocket_);
}

// With byLine only a line on a socket gets the virtual modem, while on gives one to a serial line
// too. A null line stays null.
void LineOpening::finish(std::shared_ptr<Line> line, bool onASocket) {
  const bool modem = wanted_.modem == ModemChoice::on || (wanted_.modem == ModemChoice::byLine && onASocket);
  if (line != nullptr && modem) line = std::make_shared<VirtualModem>(std::move(line));
  line_ = std::move(line);
  stage_ = Stage::done;
}

void LineOpening::fail(std::string error) {
  error_ = std::move(error);
  line_.reset();
  stage_ = Stage::done;
}

int LineOpening::waitDescriptor() const {
  if (stage_ == Stage::listening) return listener_;
  if (stage_ == Stage::upgrading) return upgrade_.inputFd;
  if (stage_ == Stage::askingTerminalType) return asked_->pollDescriptor();
  return -1;
}

uint64_t LineOpening::waitDeadline() const {
  if (stage_ == Stage::upgrading) return upgrade_.until;
  // UINT64_MAX means no deadline: a caller may take as long as they like.
  return stage_ == Stage::askingTerminalType ? askedUntil_ : UINT64_MAX;
}

std::string LineOpening::waitingNotice() const {
  if (stage_ != Stage::listening) return {};
  // In "QUANDREL_COM1" the match is at index 9, leaving "COM1"; a name without "COM" is shown
  // whole.
  const size_t com = name_.find("COM");
  return (com == std::string::npos ? name_ : name_.substr(com)) + " waiting for a caller on " + hostAndPort(wanted_);
}

}  // namespace lines
