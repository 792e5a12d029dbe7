/*
 * Serves one browser connection up to the point where the guest has a name. answerBrowser reads
 * the request's head and has it judged; a page or a refusal is sent and ends the call, while an
 * upgrade leads on to askOnTheWebSocket. There the codec unpacks what arrives, NameEditor turns
 * the keys into a name and an echo, and the echo is packed and sent back. Without a name, the
 * result carries a notice saying why.
 */
#include "bridge/web_name_prompt.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <span>

#include "bridge/name_editor.h"
#include "bridge/name_prompt.h"
#include "platform/line/http_exchange.h"
#include "platform/line/web_page.h"
#include "platform/line/websocket_codec.h"
#include "platform/line/websocket_handshake.h"

namespace guest {
namespace {

using Clock = std::chrono::steady_clock;

// The 30 repeats maxNameLength of the name editor, so the two must change together.
constexpr const char* greeting = "\r\nWelcome to Quandrel!\r\nYour name (1 to 30 characters): ";
constexpr const char* tooLate = "\r\nNo name given in time. Goodbye.\r\n";

// The span only points into `text`. Called with a literal, it views a temporary string that lives
// until the end of the full expression, so pass the result straight to a call and do not store it.
std::span<const uint8_t> bytesOf(const std::string& text) {
  return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Waits until `socket` has input or `end`; false at the end.
bool waitForInput(int socket, Clock::time_point end) {
  // The time left is worked out anew in each round, so an interrupted poll does not extend the
  // wait. Less than a millisecond left rounds down to 0 and counts as the end, and so does a poll
  // error other than EINTR.
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) return false;
    pollfd readable{socket, POLLIN, 0};
    const int ready = poll(&readable, 1, static_cast<int>(left.count()));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

// The request's head, or nothing with `notice` set.
std::optional<std::string> readHead(int socket, std::string& notice) {
  // One deadline covers the whole head, so a caller sending it byte by byte gains no time.
  const auto end = Clock::now() + std::chrono::microseconds(lines::handshakeWaitMicros);
  std::string received;
  for (;;) {
    // Looked for before the size test, so a head that is complete is not refused for bytes that
    // came after it.
    if (const auto headEnd = lines::requestHeadEnd(received)) return received.substr(0, *headEnd);
    if (received.size() > lines::largestRequestHead) {
      const lines::RequestAnswer refused = lines::refusal(431, "Request Header Fields Too Large",
                                                          "expected a request head of at most 8192 bytes");
      lines::sendWhole(socket, refused.response);
      notice = refused.why;
      return std::nullopt;
    }
    if (!waitForInput(socket, end)) {
      const lines::RequestAnswer refused = lines::refusal(408, "Request Timeout", "the request did not come in time");
      lines::sendWhole(socket, refused.response);
      notice = refused.why;
      return std::nullopt;
    }
    // The limit is one above the largest head, so that one too long can trip the size test above.
    if (lines::readRequestBytes(socket, received, lines::largestRequestHead + 1) == lines::RequestRead::ended) {
      notice = "the caller left before its request was whole";
      return std::nullopt;
    }
  }
}

// Asks the name on the open WebSocket; nothing when the guest left or gave none.
std::optional<std::string> askOnTheWebSocket(int socket) {
  lines::WebSocketCodec codec;
  NameEditor editor;
  // Gathers what is to be sent: the greeting now, then the echoes and whatever decode adds. The
  // loop sends it before it waits, so the guest sees the greeting before typing.
  std::string wire;
  codec.encode(bytesOf(greeting), wire);
  const auto end = Clock::now() + std::chrono::seconds(nameWaitSeconds);
  while (editor.state() == NameEditor::State::typing && !codec.ended()) {
    if (!wire.empty() && !lines::sendWhole(socket, wire)) return std::nullopt;
    wire.clear();
    if (!waitForInput(socket, end)) {
      codec.encode(bytesOf(tooLate), wire);
      // 1000 is the WebSocket status for a normal closure.
      codec.close(1000, wire);
      lines::sendWhole(socket, wire);
      return std::nullopt;
    }
    std::string received;
    if (lines::readRequestBytes(socket, received, 4096) == lines::RequestRead::ended) return std::nullopt;
    std::string typed;
    codec.decode(bytesOf(received), typed, wire);
    std::string echo;
    for (const char key : typed) editor.feed(static_cast<uint8_t>(key), echo);
    if (!echo.empty()) codec.encode(bytesOf(echo), wire);
  }
  // After a finished name the WebSocket stays open, since the door goes on with it. Only the last
  // echo is still to be sent.
  if (editor.state() != NameEditor::State::done) codec.close(1000, wire);
  if (!wire.empty()) lines::sendWhole(socket, wire);
  if (editor.state() != NameEditor::State::done) return std::nullopt;
  return editor.name();
}

}  // namespace

WebCall answerBrowser(int socket, const std::vector<std::string>& origins) {
  WebCall call;
  const std::optional<std::string> head = readHead(socket, call.notice);
  if (!head) return call;
  const lines::RequestAnswer answer = lines::answerRequest(*head, origins);
  switch (answer.kind) {
    case lines::RequestKind::page:
      lines::sendWhole(socket, lines::webFileResponse(answer.path));
      // The lookup only chooses the wording of the notice; the response has been sent either way.
      call.notice = lines::findWebFile(answer.path) != nullptr ? "sent the page " + answer.path + " to a browser"
                                                               : "404 Not Found: " + answer.path;
      return call;
    case lines::RequestKind::refused:
      lines::sendWhole(socket, answer.response);
      call.notice = answer.why;
      return call;
    case lines::RequestKind::upgrade:
      break;
  }
  // The upgrade's answer must go out before the greeting, because the browser accepts no frames
  // until the handshake is complete.
  if (!lines::sendWhole(socket, answer.response)) {
    call.notice = "the caller left during the handshake";
    return call;
  }
  call.name = askOnTheWebSocket(socket);
  if (!call.name) call.notice = "the guest left before giving a name";
  return call;
}

}  // namespace guest
