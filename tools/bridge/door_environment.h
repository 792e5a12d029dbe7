// What the door is given besides its arguments: the setting of the line its COM1 is
// wired to, the node directory, and which signals quandrel-run passes on to it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "bridge/board_caller.h"

namespace launch {

// The value of QUANDREL_COM1 for the caller: `fd:N,telnet` for a socket, `stdio`,
// `serial:DEVICE` for a serial port (`serialDevice` names it); empty for a local
// caller, whose door has no line.
std::string callerLineSetting(const board::BoardCaller& caller, const std::string& serialDevice);

// The value of QUANDREL_COM1 for a browser's guest on socket `fd`, whose WebSocket
// quandrel-run opened: frames from the first byte, the page's UTF-8.
std::string webSocketLineSetting(int fd);

using Settings = std::vector<std::pair<std::string, std::string>>;

// The door's environment, NAME=VALUE texts: the inherited one without any setting of
// the door's ports or node directory (the caller's line is the only line the door
// gets) and without the variables of `settings`, then `settings`.
std::vector<std::string> doorEnvironment(const std::vector<std::string>& inherited, const Settings& settings);

// Whether a signal that reached quandrel-run goes on to the door. A signal the
// terminal raised (Ctrl-C, a hang-up after the session leader left) went to the
// whole foreground process group, the door included, and is not sent twice; a
// terminal's hang-up goes to the session leader alone, so a leader passes it on.
bool forwardsSignal(int signal, bool sentByKernel, bool sessionLeader);

}  // namespace launch
