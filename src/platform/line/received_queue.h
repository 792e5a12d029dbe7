// The read of a line that gathers what it receives in a queue, as the host lines do:
// what is queued is read before the line reports it has closed, so the last bytes a
// far side sent before it went are not lost. Internal to the platform.
#pragma once

#include <deque>

#include "platform/line/line.h"

namespace lines {

// Takes the next queued character into `received`; with none queued, closed when
// the line has closed (`closed`), else empty.
inline ReadResult takeReceived(std::deque<Received>& input, bool closed, Received& received) {
  if (input.empty()) return closed ? ReadResult::closed : ReadResult::empty;
  received = input.front();
  input.pop_front();
  return ReadResult::good;
}

}  // namespace lines
