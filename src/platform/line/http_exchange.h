// The few system calls of a WebSocket line's opening request: reading what a caller
// has sent so far, and sending a whole answer (the handshake's, a page, a refusal)
// before the line exists. Internal to the platform, and to quandrel-run (a
// browser's guest).
#pragma once

#include <string>
#include <string_view>

namespace lines {

// How long a whole answer may take to leave before the caller is dropped.
inline constexpr int answerSendMilliseconds = 5000;

enum class RequestRead : uint8_t { more, nothingYet, ended };

// Appends what `fd` has now (a socket, a pipe or a terminal), without waiting, up to
// `limit` bytes in all; `ended` at the end of input or a failure.
RequestRead readRequestBytes(int fd, std::string& received, size_t limit);

// Sends all of `bytes`, waiting at most answerSendMilliseconds in all; false when
// they did not all go.
bool sendWhole(int fd, std::string_view bytes);

}  // namespace lines
