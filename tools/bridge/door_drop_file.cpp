#include "bridge/door_drop_file.h"

#include <algorithm>

#include "bridge/door_name.h"

namespace board {
namespace {

// The door keeps the level, the minutes and line 1 in 16 bits.
int32_t fitted16(int32_t value) { return std::clamp<int32_t>(value, -32768, 32767); }

std::string decimal(int32_t value) { return std::to_string(value); }

std::string flag(bool value) { return value ? "TRUE" : "FALSE"; }

// The door reads 0 minutes as "no limit given" and grants 10; a caller whose board
// has no time left gets -1, which the door answers with its own "time used" ending.
int32_t doorMinutes(int32_t minutesLeft) { return minutesLeft == 0 ? -1 : fitted16(minutesLeft); }

}  // namespace

std::vector<std::string> doorDropFileLines(const BoardCaller& caller) {
  const bool remote = caller.portKind != PortKind::local;
  const int32_t speed = !remote ? 0 : caller.speed > 0 ? caller.speed : nominalSpeed;
  // A modem's port is locked at its own rate, whatever the caller connected at: open
  // it there (line 19 FALSE, line 20 the rate). Otherwise at the caller's speed.
  const bool locked = caller.portKind == PortKind::serial && caller.lockedSpeed > 0;
  const int32_t portSpeed = locked ? caller.lockedSpeed : speed;
  return {
      decimal(std::clamp<int32_t>(caller.node, 0, 32767)),  // 1: 0 or more shows the status line
      doorName(caller.name),                                 // 2
      "",                                                    // 3
      "",                                                    // 4
      decimal(speed),                                        // 5
      decimal(remote ? doorComPort : 0),                     // 6
      "0",                                                   // 7
      "0",                                                   // 8
      "",                                                    // 9
      flag(caller.colour),                                   // 10
      decimal(fitted16(caller.securityLevel)),               // 11
      "0",                                                   // 12
      "0",                                                   // 13
      decimal(doorMinutes(caller.minutesLeft)),              // 14
      "0",                                                   // 15
      "0",                                                   // 16
      "FALSE",                                               // 17
      "FALSE",                                               // 18
      flag(remote && !locked),                               // 19
      decimal(portSpeed),                                    // 20
  };
}

std::string doorDropFileText(const BoardCaller& caller) {
  std::string text;
  for (const std::string& line : doorDropFileLines(caller)) text += line + "\r\n";
  return text;
}

}  // namespace board
