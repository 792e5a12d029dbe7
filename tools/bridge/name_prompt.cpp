#include "bridge/name_prompt.h"

#include <libtelnet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "bridge/name_editor.h"

namespace guest {
namespace {

// We echo and want no go-aheads; the door negotiates the rest when it starts.
const telnet_telopt_t options[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

constexpr const char* greeting = "\r\nWelcome to Quandrel!\r\nYour name (1 to 30 characters): ";
constexpr const char* tooLate = "\r\nNo name given in time. Goodbye.\r\n";

struct Call {
  int socket = -1;
  bool broken = false;  // the connection failed while we wrote
  NameEditor editor;
  telnet_t* telnet = nullptr;
};

// Writes all of `bytes`, waiting while the socket is full.
void sendAll(Call& call, const char* bytes, std::size_t size) {
  while (size > 0 && !call.broken) {
    const ssize_t sent = ::send(call.socket, bytes, size, MSG_NOSIGNAL);
    if (sent > 0) {
      bytes += sent;
      size -= static_cast<std::size_t>(sent);
    } else if (sent < 0 && errno == EAGAIN) {
      pollfd writable{call.socket, POLLOUT, 0};
      poll(&writable, 1, 1000);
    } else if (sent < 0 && errno == EINTR) {
      continue;
    } else {
      call.broken = true;
    }
  }
}

void onEvent(telnet_t*, telnet_event_t* event, void* data) {
  Call& call = *static_cast<Call*>(data);
  if (event->type == TELNET_EV_SEND) {
    sendAll(call, event->data.buffer, event->data.size);
  } else if (event->type == TELNET_EV_DATA) {
    std::string echo;
    for (std::size_t i = 0; i < event->data.size; ++i) {
      call.editor.feed(static_cast<uint8_t>(event->data.buffer[i]), echo);
    }
    if (!echo.empty()) telnet_send(call.telnet, echo.data(), echo.size());
  }
  // Negotiation is answered by libtelnet itself; nothing else matters here.
}

void say(Call& call, const char* text) { telnet_send(call.telnet, text, std::char_traits<char>::length(text)); }

// Reads and handles what the caller sends until the name is done, the caller left
// or the time is up.
void readName(Call& call) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(nameWaitSeconds);
  while (call.editor.state() == NameEditor::State::typing && !call.broken) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      say(call, tooLate);
      return;
    }
    pollfd readable{call.socket, POLLIN, 0};
    const int ready = poll(&readable, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) return;
    if (ready <= 0) continue;
    char buffer[512];
    const ssize_t got = ::recv(call.socket, buffer, sizeof buffer, 0);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return;  // hung up
    telnet_recv(call.telnet, buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace

std::optional<std::string> askName(int socket) {
  Call call;
  call.socket = socket;
  call.telnet = telnet_init(options, onEvent, 0, &call);
  if (call.telnet == nullptr) return std::nullopt;
  telnet_negotiate(call.telnet, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(call.telnet, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(call.telnet, TELNET_DO, TELNET_TELOPT_SGA);
  say(call, greeting);
  readName(call);
  telnet_free(call.telnet);
  if (call.broken || call.editor.state() != NameEditor::State::done) return std::nullopt;
  return call.editor.name();
}

}  // namespace guest
