#include "door_session.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <linux/tcp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "support/websocket_client.h"

extern char** environ;

namespace bench {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int portAttempts = 5;
constexpr auto listenWithin = 10s;
constexpr auto exitWithin = 15s;

// A port on 127.0.0.1 that nothing listens on right now. Another program may take
// it before the door does; the start is tried again then.
uint16_t freePort() {
  const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  uint16_t port = 0;
  if (probe >= 0 && bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  if (probe >= 0) close(probe);
  return port;
}

int connectTo(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  // A key goes out the moment it is typed, as a telnet client sends it.
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

// The 20 lines of the drop file: a remote caller on COM1 at `speed`, the port opened
// at that speed, no colour yet (the caller takes it at the colour question), and
// two hours to play, so that no game of the benchmark runs out of time.
std::string dropFile(int speed) {
  const std::string s = std::to_string(speed);
  const char* const lines[] = {"1",     "Bench Caller", "CITY, ST", "555-0100", s.c_str(), "1",     "0",
                               "0",     "PASSWORD",     "FALSE",    "10",       "0",       "0",     "120",
                               "0",     "0",            "FALSE",    "FALSE",    "TRUE",    s.c_str()};
  std::string text;
  for (const char* line : lines) text += std::string(line) + "\r\n";
  return text;
}

std::string comSetting(const DoorSetting& setting, uint16_t port) {
  std::string value = "tcp-listen:127.0.0.1:" + std::to_string(port) + ",telnet";
  if (setting.websocket) value += ",websocket";
  if (setting.paced) value += ",pace";
  if (!setting.uart.empty()) value += ",uart=" + setting.uart;
  return value;
}

// Our environment without the emulated machine's settings, then the ones of this run.
std::vector<std::string> doorEnvironment(const DoorSetting& setting, uint16_t port) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (text.starts_with("QUANDREL_") || text.starts_with("TERM=")) continue;
    result.emplace_back(text);
  }
  result.push_back("QUANDREL_COM1=" + comSetting(setting, port));
  result.push_back(setting.screen == LocalScreen::off ? "QUANDREL_SCREEN=none" : "QUANDREL_SCREEN=tty");
  result.push_back("TERM=xterm-256color");
  return result;
}

std::vector<char*> pointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

DoorSession::DoorSession(const DoorSetting& setting) {
  char pattern[] = "/tmp/caller-bench.XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    error_ = std::string("mkdtemp: ") + std::strerror(errno);
    return;
  }
  directory_ = pattern;
  std::error_code failed;
  fs::copy_file(setting.questionsPath, fs::path(directory_) / "ZXQUANDR.DAT", failed);
  if (failed) {
    error_ = "cannot copy the question file " + setting.questionsPath + ": " + failed.message();
    return;
  }
  std::ofstream(fs::path(directory_) / "ZXDOORS.DAT", std::ios::binary) << dropFile(setting.bitsPerSecond);
  for (int attempt = 0; attempt < portAttempts; ++attempt) {
    const uint16_t port = freePort();
    if (port == 0) {
      error_ = "no free port on 127.0.0.1";
      return;
    }
    if (!start(setting, port)) return;
    if (terminal_ >= 0 ? connectWhenListening(port) : waitUntilListening(port)) {
      error_.clear();
      if (caller_ < 0) caller_ = connectTo(port);
      if (caller_ < 0) error_ = std::string("connect: ") + std::strerror(errno);
      if (caller_ >= 0 && setting.websocket && !openWebSocket(port)) error_ = "the WebSocket handshake failed";
      return;
    }
    stopDoor();
  }
}

DoorSession::~DoorSession() {
  stopDoor();
  if (caller_ >= 0) close(caller_);
  if (!directory_.empty()) {
    std::error_code ignored;
    fs::remove_all(directory_, ignored);
  }
}

bool DoorSession::start(const DoorSetting& setting, uint16_t port) {
  int errorPipe[2];
  if (pipe2(errorPipe, O_CLOEXEC) != 0) {
    error_ = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  int slave = -1;
  if (setting.screen == LocalScreen::pseudoTerminal) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    if (openpty(&terminal_, &slave, nullptr, nullptr, &size) != 0) {
      error_ = std::string("openpty: ") + std::strerror(errno);
      close(errorPipe[0]);
      close(errorPipe[1]);
      return false;
    }
    fcntl(terminal_, F_SETFD, FD_CLOEXEC);
    fcntl(terminal_, F_SETFL, fcntl(terminal_, F_GETFL) | O_NONBLOCK);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
  }
  std::vector<std::string> arguments = {setting.doorPath, "/D60"};
  std::vector<std::string> environment = doorEnvironment(setting, port);
  std::vector<char*> argv = pointersTo(arguments);
  std::vector<char*> envp = pointersTo(environment);
  pid_ = fork();
  if (pid_ == 0) {
    if (slave >= 0) {
      // The pseudo-terminal becomes the door's controlling terminal, as a sysop's
      // terminal window is.
      setsid();
      ioctl(slave, TIOCSCTTY, 0);
      dup2(slave, STDIN_FILENO);
      dup2(slave, STDOUT_FILENO);
    } else {
      const int nothing = open("/dev/null", O_RDWR);
      dup2(nothing, STDIN_FILENO);
      dup2(nothing, STDOUT_FILENO);
    }
    dup2(errorPipe[1], STDERR_FILENO);
    if (chdir(directory_.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(errorPipe[1]);
  if (slave >= 0) close(slave);
  errors_ = errorPipe[0];
  if (pid_ < 0) {
    error_ = std::string("fork: ") + std::strerror(errno);
    return false;
  }
  return true;
}

// The door says on standard error when it listens; until then a connect could be
// refused. Anything else it says there is kept for the error message.
bool DoorSession::waitUntilListening(uint16_t port) {
  const std::string waiting = "quandrel: COM1 waiting for a caller on 127.0.0.1:" + std::to_string(port) + "\n";
  std::string said;
  const auto deadline = Clock::now() + listenWithin;
  while (said.find(waiting) == std::string::npos && Clock::now() < deadline) {
    pump(0ms);  // the door may draw its screen first
    pollfd p{errors_, POLLIN, 0};
    if (poll(&p, 1, 10) <= 0) continue;
    char buffer[512];
    const ssize_t n = read(errors_, buffer, sizeof buffer);
    if (n <= 0) break;
    said.append(buffer, static_cast<size_t>(n));
  }
  if (said.find(waiting) != std::string::npos) return true;
  error_ = "the door did not listen on port " + std::to_string(port) + (said.empty() ? "" : ": " + said);
  while (!error_.empty() && error_.back() == '\n') error_.pop_back();
  return false;
}

void DoorSession::stopDoor() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  for (int* fd : {&terminal_, &errors_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

std::optional<uint32_t> DoorSession::dataSegmentsReceived() const {
  tcp_info info{};
  socklen_t length = sizeof info;
  if (getsockopt(caller_, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
      length < offsetof(tcp_info, tcpi_data_segs_in) + sizeof info.tcpi_data_segs_in)
    return std::nullopt;
  return info.tcpi_data_segs_in;
}

bool DoorSession::openWebSocket(uint16_t port) {
  const std::string request = test_support::upgradeRequest("127.0.0.1:" + std::to_string(port));
  if (!send(request)) return false;
  const std::string head = test_support::readResponseHead(caller_, frames_);
  websocket_ = head.starts_with("HTTP/1.1 101 ");
  return websocket_;
}

bool DoorSession::send(std::string_view bytes) {
  // A browser's keys go out as a masked frame each.
  const std::string frame = websocket_ ? test_support::clientFrame(test_support::wsBinary, bytes) : std::string();
  if (websocket_) bytes = frame;
  while (!bytes.empty()) {
    const ssize_t sent = ::send(caller_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

// With the local screen on, the door says it waits for a caller on that screen only:
// the caller tries to connect until the door listens.
bool DoorSession::connectWhenListening(uint16_t port) {
  const auto deadline = Clock::now() + listenWithin;
  while (Clock::now() < deadline) {
    pump(20ms);  // keeps the door's screen flowing while it starts
    caller_ = connectTo(port);
    if (caller_ >= 0) return true;
  }
  error_ = "the door did not listen on port " + std::to_string(port);
  return false;
}

void DoorSession::pump(Clock::duration timeout) {
  pollfd descriptors[2];
  nfds_t count = 0;
  if (!callerClosed_ && caller_ >= 0) descriptors[count++] = pollfd{caller_, POLLIN, 0};
  if (terminal_ >= 0) descriptors[count++] = pollfd{terminal_, POLLIN, 0};
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(std::max(timeout, Clock::duration::zero()));
  const timespec wait{static_cast<time_t>(nanos.count() / 1'000'000'000), static_cast<long>(nanos.count() % 1'000'000'000)};
  if (ppoll(descriptors, count, &wait, nullptr) <= 0) return;
  const auto now = Clock::now();
  char buffer[65536];
  for (nfds_t i = 0; i < count; ++i) {
    if (descriptors[i].revents == 0) continue;
    const ssize_t n = read(descriptors[i].fd, buffer, sizeof buffer);
    if (descriptors[i].fd == terminal_) {
      // What the sysop's terminal shows is not measured, only kept flowing.
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        close(terminal_);
        terminal_ = -1;
      }
    } else if (n > 0) {
      if (unread_.empty()) firstUnreadAt_ = now;
      lastArrivalAt_ = now;
      if (websocket_) {
        frames_.append(buffer, static_cast<size_t>(n));
        unread_ += test_support::payloadOf(test_support::takeFrames(frames_));
      } else {
        unread_.append(buffer, static_cast<size_t>(n));
      }
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      callerClosed_ = true;
    }
  }
}

std::optional<Reply> DoorSession::readThrough(std::string_view end, Clock::duration firstByteWithin,
                                              Clock::duration within) {
  const auto started = Clock::now();
  while (true) {
    // Looked for after every read, so the chunk that completes `end` is the last one
    // that arrived: its arrival is the reply's end.
    const size_t at = unread_.find(end);
    if (at != std::string::npos) {
      const size_t length = at + end.size();
      Reply reply{firstUnreadAt_, lastArrivalAt_, unread_.substr(0, length)};
      unread_.erase(0, length);
      firstUnreadAt_ = lastArrivalAt_;
      return reply;
    }
    const auto now = Clock::now();
    if (callerClosed_ || now - started >= within) return std::nullopt;
    if (unread_.empty() && now - started >= firstByteWithin) return std::nullopt;
    pump((unread_.empty() ? std::min(firstByteWithin, within) : within) - (now - started));
  }
}

void DoorSession::idleFor(Clock::duration span) {
  const auto deadline = Clock::now() + span;
  for (auto now = Clock::now(); now < deadline; now = Clock::now()) pump(deadline - now);
}

int DoorSession::hangUp() {
  if (caller_ >= 0) close(caller_);
  caller_ = -1;
  callerClosed_ = true;
  const auto deadline = Clock::now() + exitWithin;
  while (pid_ > 0 && Clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      stopDoor();
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    pump(10ms);  // the door's closing screen must not block on a full terminal
  }
  stopDoor();
  return -1;
}

}  // namespace bench
