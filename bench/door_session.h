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
#include <vector>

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
  // The door's command line after its name: by default 60 s per answer, so that one
  // answer wait holds a whole measurement; empty keeps the door's own 10 s.
  std::vector<std::string> arguments{"/D60"};
  // Whether the caller connects once the door listens (false: the door is left
  // waiting for its caller).
  bool connect = true;
};

// What the caller received in one read-through: when its first and its last byte
// arrived, and how many bytes it held.
struct Reply {
  Clock::time_point firstByte;
  Clock::time_point lastByte;
  std::string bytes;
};

// A benchmark's command line: every option takes a value; --door PATH and
// --questions PATH are every benchmark's, the others go to `take` (option, value),
// which says whether it knows them. False for an option nobody knows or without its
// value.
template <typename Take>
bool parseBenchOptions(int argc, char** argv, std::string& door, std::string& questions, Take take) {
  for (int i = 1; i < argc; i += 2) {
    if (i + 1 >= argc) return false;
    const std::string_view option = argv[i];
    if (option == "--door") {
      door = argv[i + 1];
    } else if (option == "--questions") {
      questions = argv[i + 1];
    } else if (!take(option, argv[i + 1])) {
      return false;
    }
  }
  return true;
}
// Both must be files, the door a program; they are made absolute, since each door
// runs in a directory of its own. False, with a line on standard error that names
// `benchmark` and the path, when one is not.
bool checkDoorFiles(const char* benchmark, std::string& door, std::string& questions);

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
