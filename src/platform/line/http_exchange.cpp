/*
 * Moves raw bytes over a descriptor, with poll going before each read or send. Receiving polls
 * with no timeout and keeps its progress in the caller's string; sending waits, under one deadline
 * for the whole answer.
 */
#include "platform/line/http_exchange.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace lines {

RequestRead readRequestBytes(int fd, std::string& received, size_t limit) {
  RequestRead result = RequestRead::nothingYet;
  while (received.size() < limit) {
    pollfd readable{fd, POLLIN, 0};
    if (::poll(&readable, 1, 0) != 1) return result;
    char buffer[2048];
    // With a limit of 3000 and 2000 bytes held, at most 1000 are asked for.
    const size_t wanted = std::min(sizeof buffer, limit - received.size());
    const ssize_t got = ::read(fd, buffer, wanted);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return result;
    // Bytes appended earlier in this call stay in `received`, though the result is then `ended`,
    // not `more`.
    if (got <= 0) return RequestRead::ended;
    received.append(buffer, static_cast<size_t>(got));
    result = RequestRead::more;
  }
  return result;
}

bool sendWhole(int fd, std::string_view bytes) {
  // Fixed once, so a caller taking a few bytes at a time cannot stretch it.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(answerSendMilliseconds);
  while (!bytes.empty()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd writable{fd, POLLOUT, 0};
    const int ready = ::poll(&writable, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (writable.revents & (POLLERR | POLLHUP)) != 0) return false;
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    // A pipe or terminal refuses send with ENOTSOCK and gets a plain write.
    const ssize_t written = sent < 0 && errno == ENOTSOCK ? ::write(fd, bytes.data(), bytes.size()) : sent;
    if (written < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

}  // namespace lines
