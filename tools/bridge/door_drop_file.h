// The door's own drop file, ZXDOORS.DAT: 20 lines with CR LF, for one caller. The
// door reads the name (line 2), the speed (5; 0 makes the run local), the COM port
// (6), the colour flag (10), the security level (11), the minutes (14) and how to set
// the port's speed (19, 20); the other lines carry values that read as nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bridge/board_caller.h"

namespace board {

inline constexpr int doorDropFileLineCount = 20;
// A remote caller whose board gives no speed (telnet boards often write 0) is shown
// at the rate a telnet door usually reports. Unless the line is paced, the speed
// changes nothing of how fast the caller is served.
inline constexpr int32_t nominalSpeed = 38400;
// Every caller sits on the door's COM1: the caller's line is set up for that port.
inline constexpr int doorComPort = 1;

std::vector<std::string> doorDropFileLines(const BoardCaller& caller);
// The lines, each ended with CR LF.
std::string doorDropFileText(const BoardCaller& caller);

}  // namespace board
