// Opening the configured lines. A listening line accepts its one caller here, before
// the door starts, and closes the listening socket then: the door serves one call.
#include "platform/line/open_line.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/line/serial_line.h"
#include "platform/line/stream_line.h"
#include "platform/line/virtual_modem.h"

namespace lines {
namespace {

std::string systemError(const std::string& name, const std::string& what) {
  return name + ": " + what + ": " + std::strerror(errno);
}

bool isSocket(int fd) {
  struct stat facts {};
  return fstat(fd, &facts) == 0 && S_ISSOCK(facts.st_mode);
}

// Listens on host:port and waits for the first caller; the connected socket or -1.
int acceptOneCaller(const LineConfig& wanted, const std::string& name, std::string& error) {
  std::string host = wanted.host;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(wanted.port);
  if (const int failed = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); failed != 0) {
    error = name + ": cannot listen on " + wanted.host + ":" + port + ": " + gai_strerror(failed);
    return -1;
  }
  int listener = -1;
  for (addrinfo* a = found; a != nullptr && listener < 0; a = a->ai_next) {
    listener = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (listener < 0) continue;
    const int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(listener, a->ai_addr, a->ai_addrlen) != 0 || listen(listener, 1) != 0) {
      ::close(listener);
      listener = -1;
    }
  }
  freeaddrinfo(found);
  if (listener < 0) {
    error = systemError(name, "cannot listen on " + wanted.host + ":" + port);
    return -1;
  }
  const std::string comName = name.substr(name.find("COM"));
  std::fprintf(stderr, "quandrel: %s waiting for a caller on %s:%s\n", comName.c_str(), wanted.host.c_str(),
               port.c_str());
  int caller = -1;
  do {
    caller = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  } while (caller < 0 && (errno == EINTR || errno == ECONNABORTED));
  if (caller < 0) error = systemError(name, "no caller on " + wanted.host + ":" + port);
  ::close(listener);
  return caller;
}

std::shared_ptr<Line> openStream(const LineConfig& wanted, const std::string& name, std::string& error) {
  StreamSetup setup;
  setup.telnet = wanted.telnet;
  bool onASocket = false;
  switch (wanted.kind) {
    case LineKind::tcpListen:
      setup.inputFd = setup.outputFd = acceptOneCaller(wanted, name, error);
      if (setup.inputFd < 0) return nullptr;
      onASocket = true;
      break;
    case LineKind::fd:
      if (fcntl(wanted.inputFd, F_GETFD) < 0 || fcntl(wanted.outputFd, F_GETFD) < 0) {
        error = systemError(name, "descriptor not open");
        return nullptr;
      }
      setup.inputFd = wanted.inputFd;
      setup.outputFd = wanted.outputFd;
      onASocket = wanted.inputFd == wanted.outputFd && isSocket(wanted.inputFd);
      break;
    default:  // stdio: the process keeps its standard descriptors
      setup.inputFd = STDIN_FILENO;
      setup.outputFd = STDOUT_FILENO;
      setup.closeOnEnd = false;
      break;
  }
  // A pipe whose reader has gone must end the call, not the process.
  if (!onASocket) signal(SIGPIPE, SIG_IGN);
  return std::make_shared<StreamLine>(setup);
}

}  // namespace

std::shared_ptr<Line> openLine(const LineConfig& wanted, const std::string& name, std::string& error) {
  std::shared_ptr<Line> line;
  if (wanted.kind == LineKind::none) return nullptr;
  if (wanted.kind == LineKind::serial) {
    const int fd = ::open(wanted.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      error = systemError(name, "cannot open " + wanted.device);
      return nullptr;
    }
    if (!isatty(fd)) {
      ::close(fd);
      error = name + ": " + wanted.device + " is not a terminal device";
      return nullptr;
    }
    line = std::make_shared<SerialLine>(fd);
  } else {
    line = openStream(wanted, name, error);
    if (line == nullptr) return nullptr;
  }
  if (wanted.modem) line = std::make_shared<VirtualModem>(std::move(line));
  return line;
}

}  // namespace lines
