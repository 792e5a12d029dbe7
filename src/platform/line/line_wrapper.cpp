/*
 * Drains the bytes a wrapper owes before the line behind gets its service, and once more after it
 * in a wait.
 */
#include "platform/line/line_wrapper.h"

namespace lines {

bool LineWrapper::passOn(uint64_t now) {
  while (!toLine_.empty()) {
    const size_t taken = line_->write(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(toLine_.data()), toLine_.size()), now);
    // A full line ends the loop; the rest stays at the front of toLine_ for the next try.
    if (taken == 0) return false;
    toLine_.erase(0, taken);
  }
  return true;
}

void LineWrapper::service(uint64_t now) {
  passOn(now);
  line_->service(now);
}

void LineWrapper::serviceWaiting(std::span<const pollfd> seen, uint64_t now) {
  passOn(now);
  line_->serviceWaiting(seen, now);
  passOn(now);  // into the room the line's service made
}

}  // namespace lines
