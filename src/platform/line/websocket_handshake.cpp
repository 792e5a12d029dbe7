/*
 * Decides what a browser's opening request gets, working only on strings and doing no I/O. The
 * caller collects bytes until requestHeadEnd() finds the blank line, then hands the head to
 * answerRequest(), which parses it into a Request and checks the method and the Upgrade header. A
 * WebSocket request goes on to answerUpgrade(), which checks version, key, host and origin in that
 * order; a plain GET yields only a path for the caller to serve. Whatever fails a check becomes a
 * refusal holding both the HTTP answer and a line for the log.
 */
#include "platform/line/websocket_handshake.h"

#include <nettle/base64.h>
#include <nettle/sha1.h>

#include <algorithm>
#include <cctype>
#include <map>

namespace lines {
namespace {

// RFC 6455 1.3: appended to the client's key before hashing.
constexpr std::string_view acceptGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
// In base64 these 16 bytes take 24 characters, the last two being padding.
constexpr size_t keyBytes = 16;

// The cast to unsigned char matters: std::tolower is undefined for a negative char, which a byte
// above 127 can be.
std::string lowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// The result is a view into the caller's text, so it lives no longer than that text does.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

struct Request {
  std::string method;
  std::string target;
  std::string version;
  std::map<std::string, std::string> headers;  // lower-case names; repeated ones joined with commas
};

// The request line and the headers; false when the head is not HTTP.
bool parseHead(std::string_view head, Request& request) {
  size_t lineEnd = head.find("\r\n");
  const std::string_view requestLine = head.substr(0, lineEnd);
  // The target is what lies between the first and the last space, so "GET /a b HTTP/1.1" gives "/a
  // b". A line with a single space finds the same one twice and is refused.
  const size_t space1 = requestLine.find(' ');
  const size_t space2 = requestLine.rfind(' ');
  if (space1 == std::string_view::npos || space2 == space1) return false;
  request.method = std::string(requestLine.substr(0, space1));
  request.target = std::string(requestLine.substr(space1 + 1, space2 - space1 - 1));
  request.version = std::string(requestLine.substr(space2 + 1));
  // Two spaces in a row, as in "GET  HTTP/1.1", leave an empty target.
  if (!request.version.starts_with("HTTP/") || request.target.empty()) return false;
  // Each turn starts just past the previous CRLF. The loop ends at the empty line, or after a last
  // line that has no CRLF.
  while (lineEnd != std::string_view::npos) {
    const size_t start = lineEnd + 2;
    lineEnd = head.find("\r\n", start);
    const std::string_view line = head.substr(start, lineEnd == std::string_view::npos ? head.npos : lineEnd - start);
    if (line.empty()) break;
    const size_t colon = line.find(':');
    // A line without a colon, or with nothing before it, spoils the whole head; a folded
    // continuation line without a colon is refused this way too.
    if (colon == std::string_view::npos || colon == 0) return false;
    // A new name starts with an empty value, so the comma goes in only from the second non-empty
    // value on: "a: 1" and "A: 2" become "1,2" under "a".
    std::string& value = request.headers[lowerCase(line.substr(0, colon))];
    if (!value.empty()) value += ",";
    value += std::string(trimmed(line.substr(colon + 1)));
  }
  return true;
}

// Whether the comma-separated `list` holds `token`, without regard to case.
bool listHas(std::string_view list, std::string_view token) {
  // The token must be given in lower case, since only the list's items are lowered. Whole items
  // are compared: "keep-alive, Upgrade" holds "upgrade", but "upgrades" does not.
  while (!list.empty()) {
    const size_t comma = list.find(',');
    if (lowerCase(trimmed(list.substr(0, comma))) == token) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

// The name must be in lower case, as parseHead() stores it. The pointer is null for an absent
// header and otherwise points into the request, which must outlive it.
const std::string* header(const Request& request, const std::string& name) {
  const auto found = request.headers.find(name);
  return found == request.headers.end() ? nullptr : &found->second;
}

bool isKey(std::string_view key) {
  // The length is checked before decoding because the buffer is sized for 24 characters. Those can
  // decode to 18 bytes without padding, 17 with one "=" and 16 with two, so the length test at the
  // end is needed as well.
  if (key.size() != BASE64_ENCODE_RAW_LENGTH(keyBytes)) return false;
  base64_decode_ctx decoder;
  base64_decode_init(&decoder);
  uint8_t decoded[BASE64_DECODE_LENGTH(24)];
  size_t length = sizeof decoded;
  return base64_decode_update(&decoder, &length, decoded, key.size(), key.data()) == 1 &&
         base64_decode_final(&decoder) == 1 && length == keyBytes;
}

// host[:port] without the scheme's default port, lower case.
std::string withoutDefaultPort(std::string authority, std::string_view scheme) {
  // With scheme "https", "Door:443" becomes "door"; with "http" it stays "door:443", since there
  // 443 is not the default.
  authority = lowerCase(authority);
  const std::string_view defaultPort = scheme == "https" || scheme == "wss" ? ":443" : ":80";
  if (authority.ends_with(defaultPort)) authority.resize(authority.size() - defaultPort.size());
  return authority;
}

std::string withoutTrailingSlash(std::string origin) {
  while (!origin.empty() && origin.back() == '/') origin.pop_back();
  return lowerCase(origin);
}

bool originLetIn(const std::string& origin, const std::string& host, const std::vector<std::string>& origins) {
  // A configured list replaces the Host rule altogether. Entries are compared whole, scheme and
  // port included, and a default port is not dropped here.
  if (!origins.empty()) {
    const std::string wanted = withoutTrailingSlash(origin);
    return std::any_of(origins.begin(), origins.end(), [&](const std::string& listed) {
      return listed == "*" || withoutTrailingSlash(listed) == wanted;
    });
  }
  const size_t schemeEnd = origin.find("://");
  if (schemeEnd == std::string::npos) return false;  // "null" and other opaque origins
  const std::string scheme = lowerCase(std::string_view(origin).substr(0, schemeEnd));
  std::string authority = origin.substr(schemeEnd + 3);
  authority = authority.substr(0, authority.find('/'));
  // Host carries no scheme, so the Origin's scheme decides which port is the default on both
  // sides: an http origin at "Door:80" matches the Host "door".
  return withoutDefaultPort(authority, scheme) == withoutDefaultPort(host, scheme);
}

// Without a "?" find() gives npos, and the whole target is the path.
std::string_view pathOf(std::string_view target) { return target.substr(0, target.find('?')); }

// The subprotocols web terminals ask for that mean what this line sends: bytes in
// binary frames ("binary", as websockify names it; "plain" and "telnet" as fTelnet
// and its kind do). A browser that asked for some fails a handshake that names none.
constexpr std::string_view knownSubprotocols[] = {"binary", "plain", "telnet"};

// The first subprotocol of the client's list that we speak, if any.
std::string chosenSubprotocol(const Request& request) {
  const std::string* offered = header(request, "sec-websocket-protocol");
  if (offered == nullptr) return {};
  std::string_view list = *offered;
  // The client's order decides, not that of knownSubprotocols: "chat, Telnet, binary" gives
  // "telnet".
  while (!list.empty()) {
    const size_t comma = list.find(',');
    const std::string name = lowerCase(trimmed(list.substr(0, comma)));
    for (std::string_view known : knownSubprotocols) {
      if (name == known) return name;
    }
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return {};
}

RequestAnswer answerUpgrade(const Request& request, const std::vector<std::string>& origins) {
  const std::string* version = header(request, "sec-websocket-version");
  if (version == nullptr || !listHas(*version, "13")) {
    RequestAnswer answer = refusal(426, "Upgrade Required", "expected Sec-WebSocket-Version 13");
    const std::string body = "expected Sec-WebSocket-Version 13\n";
    // refusal() has no way to add headers, so its response is replaced by one that names the
    // version we speak; its kind and log line stay.
    answer.response =
        httpResponse(426, "Upgrade Required", "text/plain; charset=utf-8", body, "Sec-WebSocket-Version: 13\r\n");
    return answer;
  }
  const std::string* key = header(request, "sec-websocket-key");
  if (key == nullptr || !isKey(*key)) return refusal(400, "Bad Request", "expected a Sec-WebSocket-Key of 16 bytes");
  const std::string* host = header(request, "host");
  if (host == nullptr || host->empty()) return refusal(400, "Bad Request", "expected a Host header");
  const std::string* origin = header(request, "origin");
  if (origin != nullptr && !originLetIn(*origin, *host, origins)) {
    return refusal(403, "Forbidden", "the page at " + *origin + " may not call this door");
  }
  RequestAnswer answer;
  answer.kind = RequestKind::upgrade;
  answer.response = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                    "Sec-WebSocket-Accept: " + acceptForKey(*key) + "\r\n";
  // The header is left out when nothing was chosen, because a client must fail a handshake that
  // names a subprotocol it did not offer.
  if (const std::string subprotocol = chosenSubprotocol(request); !subprotocol.empty()) {
    answer.response += "Sec-WebSocket-Protocol: " + subprotocol + "\r\n";
  }
  answer.response += "\r\n";
  return answer;
}

}  // namespace

std::optional<size_t> requestHeadEnd(std::string_view received) {
  const size_t end = received.find("\r\n\r\n");
  if (end == std::string_view::npos) return std::nullopt;
  // For "GET / HTTP/1.1" and its blank line, the find gives 14 and the head ends at 18.
  return end + 4;
}

RequestAnswer refusal(int status, std::string_view reason, std::string why) {
  RequestAnswer answer;
  answer.kind = RequestKind::refused;
  answer.response = httpResponse(status, reason, "text/plain; charset=utf-8", why + "\n");
  // The log line has no newline; only the body sent to the caller gets one.
  answer.why = std::to_string(status) + " " + std::string(reason) + ": " + why;
  return answer;
}

RequestAnswer answerRequest(std::string_view head, const std::vector<std::string>& origins) {
  Request request;
  if (!parseHead(head, request)) return refusal(400, "Bad Request", "expected an HTTP request");
  if (request.method != "GET") {
    RequestAnswer answer = refusal(405, "Method Not Allowed", "expected GET, found " + request.method);
    // The response is rebuilt to carry Allow; the method found goes to the log line but not back
    // to the caller.
    answer.response = httpResponse(405, "Method Not Allowed", "text/plain; charset=utf-8",
                                   "expected GET\n", "Allow: GET\r\n");
    return answer;
  }
  const std::string* upgrade = header(request, "upgrade");
  const std::string* connection = header(request, "connection");
  // An Upgrade to some other protocol is ignored, and the request is treated as a plain GET.
  if (upgrade != nullptr && listHas(*upgrade, "websocket")) {
    if (connection == nullptr || !listHas(*connection, "upgrade")) {
      return refusal(400, "Bad Request", "expected Connection: Upgrade with Upgrade: websocket");
    }
    if (request.version != "HTTP/1.1") return refusal(400, "Bad Request", "expected HTTP/1.1 for an upgrade");
    return answerUpgrade(request, origins);
  }
  // response stays empty: the caller builds it from the path.
  RequestAnswer answer;
  answer.kind = RequestKind::page;
  answer.path = std::string(pathOf(request.target));
  return answer;
}

std::string acceptForKey(std::string_view key) {
  sha1_ctx hash;
  sha1_init(&hash);
  // The key is hashed as the text that was sent, not as its 16 decoded bytes.
  sha1_update(&hash, key.size(), reinterpret_cast<const uint8_t*>(key.data()));
  sha1_update(&hash, acceptGuid.size(), reinterpret_cast<const uint8_t*>(acceptGuid.data()));
  uint8_t digest[SHA1_DIGEST_SIZE];
  sha1_digest(&hash, sizeof digest, digest);
  char encoded[BASE64_ENCODE_RAW_LENGTH(SHA1_DIGEST_SIZE)];
  base64_encode_raw(encoded, sizeof digest, digest);
  // The 20-byte digest gives 28 characters. base64_encode_raw writes no terminating null, hence
  // the explicit length.
  return std::string(encoded, sizeof encoded);
}

std::string httpResponse(int status, std::string_view reason, std::string_view contentType, std::string_view body,
                         std::string_view extraHeaders) {
  std::string response = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + "\r\n";
  response += "Content-Type: " + std::string(contentType) + "\r\n";
  // The length counts the bytes of the body alone, without the headers.
  response += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  response += "Cache-Control: no-cache\r\nX-Content-Type-Options: nosniff\r\nConnection: close\r\n";
  response += extraHeaders;
  response += "\r\n";
  response += body;
  return response;
}

}  // namespace lines
