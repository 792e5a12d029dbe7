// The WebSocket stage of opening a line (open_line.h): the caller's opening request
// read, bounded in size and time, and answered; the page and the refusals let the
// caller go, an upgrade makes the call.
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <utility>

#include "platform/line/http_exchange.h"
#include "platform/line/open_line.h"
#include "platform/line/web_page.h"
#include "platform/line/websocket_handshake.h"

namespace lines {

void LineOpening::beginUpgrade(int inputFd, int outputFd, bool closeOnEnd, uint64_t now) {
  if (wanted_.websocket != WebSocketChoice::handshake) {
    beginStream(inputFd, outputFd, closeOnEnd, now);
    return;
  }
  upgrade_ = Upgrade{.inputFd = inputFd, .outputFd = outputFd, .closeOnEnd = closeOnEnd, .request = {},
                     .until = now + handshakeWaitMicros};
  stage_ = Stage::upgrading;
  readRequest(now);  // it may be here already
}

void LineOpening::readRequest(uint64_t now) {
  const RequestRead read = readRequestBytes(upgrade_.inputFd, upgrade_.request, largestRequestHead + 1);
  const std::optional<size_t> headEnd = requestHeadEnd(upgrade_.request);
  if (!headEnd) {
    if (read == RequestRead::ended) {
      answerAndDrop({}, "the caller left before its request was whole");
    } else if (upgrade_.request.size() > largestRequestHead) {
      const RequestAnswer refused = refusal(431, "Request Header Fields Too Large",
                                            "expected a request head of at most 8192 bytes");
      answerAndDrop(refused.response, refused.why);
    } else if (now >= upgrade_.until) {
      const RequestAnswer refused = refusal(408, "Request Timeout", "the request did not come in time");
      answerAndDrop(refused.response, refused.why);
    }
    return;
  }
  const RequestAnswer answer = answerRequest(std::string_view(upgrade_.request).substr(0, *headEnd), wanted_.origins);
  if (answer.kind == RequestKind::page) {
    const std::string response = webFileResponse(answer.path);
    answerAndDrop(response, findWebFile(answer.path) != nullptr ? "sent the page " + answer.path + " to a browser"
                                                                : "404 Not Found: " + answer.path);
    return;
  }
  if (answer.kind == RequestKind::refused || !sendWhole(upgrade_.outputFd, answer.response)) {
    answerAndDrop(answer.response, answer.kind == RequestKind::refused ? answer.why : "the caller left");
    return;
  }
  // The call is made: nobody else is let in.
  if (listener_ >= 0) ::close(listener_);
  listener_ = -1;
  beginStream(upgrade_.inputFd, upgrade_.outputFd, upgrade_.closeOnEnd, now);
}

void LineOpening::answerAndDrop(const std::string& response, std::string notice) {
  const size_t com = name_.find("COM");
  notice_ = (com == std::string::npos ? name_ : name_.substr(com)) + " (WebSocket): " + notice;
  if (!response.empty()) sendWhole(upgrade_.outputFd, response);
  std::string unread;  // taken first, so that closing sends no reset in front of the answer
  ::shutdown(upgrade_.outputFd, SHUT_WR);  // a pipe or a terminal refuses: nothing to shut
  readRequestBytes(upgrade_.inputFd, unread, 65536);
  if (upgrade_.closeOnEnd) {
    ::close(upgrade_.inputFd);
    if (upgrade_.outputFd != upgrade_.inputFd) ::close(upgrade_.outputFd);
  }
  upgrade_ = Upgrade{};
  if (listener_ >= 0) {
    stage_ = Stage::listening;  // the next caller
    return;
  }
  fail(name_ + ": no WebSocket call on the line: " + notice);
}

std::string LineOpening::takeNotice() { return std::exchange(notice_, std::string()); }

}  // namespace lines
