// The real door serving one telnet caller over loopback, as the caller benchmark
// drives it: the door runs as a child process in a fresh directory holding the
// question file and a drop file, listens on a free port of 127.0.0.1, and this
// session connects as the caller. With the local screen on, the door's standard
// input and output are a pseudo-terminal whose output the session keeps drained.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bench {

using Clock = std::chrono::steady_clock;

enum class LocalScreen { off, pseudoTerminal };

struct DoorSetting {
  std::string doorPath;
  std::string questionsPath;
  int bitsPerSecond = 38400;  // the drop file's speed, at which the door opens COM1
  bool paced = false;         // the line's `pace` option
  std::string uart;           // the line's `uart=` option; empty keeps the machine's 16550A
  LocalScreen screen = LocalScreen::off;
  bool websocket = false;     // the caller is a browser: telnet inside WebSocket frames
};

// What the caller received in one read-through: when its first and its last byte
// arrived, and how many bytes it held.
struct Reply {
  Clock::time_point firstByte;
  Clock::time_point lastByte;
  std::string bytes;
};

class DoorSession {
 public:
  // Starts the door and connects; error() says why when that failed.
  explicit DoorSession(const DoorSetting& setting);
  ~DoorSession();
  DoorSession(const DoorSession&) = delete;
  DoorSession& operator=(const DoorSession&) = delete;

  const std::string& error() const { return error_; }
  pid_t pid() const { return pid_; }

  bool send(std::string_view bytes);
  // TCP segments with data that the caller's socket has received so far: on loopback
  // one for each write of the door's that is shorter than a segment, unless the
  // kernel joined writes that queued up.
  std::optional<uint32_t> dataSegmentsReceived() const;
  // Reads until `end` has arrived, then takes everything up to and including it.
  // Gives up, keeping what arrived, when no byte came within `firstByteWithin` or
  // the whole did not come within `within`.
  std::optional<Reply> readThrough(std::string_view end, Clock::duration firstByteWithin, Clock::duration within);
  // Lets `span` pass, taking in what the caller receives and draining the terminal.
  void idleFor(Clock::duration span);
  bool anythingUnread() const { return !unread_.empty(); }
  void discardUnread() { unread_.clear(); }

  // Drops the connection (the door sees its carrier go) and waits for the door to
  // end; its exit status, or -1 when it had to be killed.
  int hangUp();

 private:
  bool start(const DoorSetting& setting, uint16_t port);
  bool waitUntilListening(uint16_t port);
  // The WebSocket's opening handshake on the connected caller.
  bool openWebSocket(uint16_t port);
  // One wait of at most `timeout` on the caller's socket and the terminal.
  bool connectWhenListening(uint16_t port);
  void pump(Clock::duration timeout);
  void stopDoor();

  std::string directory_;
  pid_t pid_ = -1;
  int caller_ = -1;
  int terminal_ = -1;  // the pseudo-terminal's master side, -1 with the screen off
  int errors_ = -1;    // the door's standard error
  std::string unread_;
  Clock::time_point firstUnreadAt_;  // when the oldest unread byte arrived
  Clock::time_point lastArrivalAt_;  // when the newest one did
  bool callerClosed_ = false;
  bool websocket_ = false;
  std::string frames_;  // WebSocket: what came and is no whole frame yet
  std::string error_;
};

}  // namespace bench
