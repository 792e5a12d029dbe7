// The HTTP side of a WebSocket line: the opening request a browser sends, and our
// answer to it (RFC 6455, section 4). A request is read up to the blank line that
// ends its head, at most `largestRequestHead` bytes. The answer is one of:
// - the upgrade (101 Switching Protocols with Sec-WebSocket-Accept): a GET with
//   Upgrade: websocket and Connection: upgrade, Sec-WebSocket-Version 13, a key of 16
//   bytes in base64, a Host, and an Origin that passes the origin rule below; of the
//   subprotocols the client offers, the first of binary, plain and telnet is chosen
//   (each means bytes in binary frames), none when it offers none of them;
// - a page: a plain GET of one of the terminal page's files, which the caller of
//   this unit serves (web_page.h);
// - a refusal with an HTTP error and a one-line text saying why: 400 for a broken
//   request, 403 for an origin not let in, 404 for anything else a plain GET asks,
//   405 for a method other than GET, 426 (naming version 13) for another version,
//   431 for a head that does not end within the bound.
// The origin rule: a browser names the page a script came from in Origin. Without a
// list, the Origin must name the host (and port) the request was sent to, as its
// Host header says: the page this line serves itself. With a list (origin=), the
// Origin must be one of it (scheme://host[:port], compared without regard to case);
// `*` in the list lets every origin in. A request without Origin comes from no
// browser page (a terminal program) and is let in. Internal to the platform, and
// to quandrel-run, which answers a browser's guest before the door starts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lines {

inline constexpr size_t largestRequestHead = 8192;
// How long a caller may take to send its whole request (machine time).
inline constexpr uint64_t handshakeWaitMicros = 10'000'000;

enum class RequestKind : uint8_t { upgrade, page, refused };

struct RequestAnswer {
  RequestKind kind = RequestKind::refused;
  std::string response;  // upgrade, refused: the whole HTTP answer to send
  std::string path;      // page: the path asked for, without its query
  std::string why;       // refused: what was wrong, in one line (for the host's log)
};

// Where the head of the request in `received` ends (just past its blank line), if it
// has ended.
std::optional<size_t> requestHeadEnd(std::string_view received);

// The answer to a request head; `origins` is the configured list (empty: the Host rule).
RequestAnswer answerRequest(std::string_view head, const std::vector<std::string>& origins);

// The Sec-WebSocket-Accept value for a client's key (SHA-1 and base64, RFC 6455 4.2.2).
std::string acceptForKey(std::string_view key);

// An HTTP answer with a status, extra header lines (each ending in CRLF) and a body;
// the connection closes after it.
std::string httpResponse(int status, std::string_view reason, std::string_view contentType,
                         std::string_view body, std::string_view extraHeaders = {});

// A refusal: the status, and `why` as the text the caller reads.
RequestAnswer refusal(int status, std::string_view reason, std::string why);

}  // namespace lines
