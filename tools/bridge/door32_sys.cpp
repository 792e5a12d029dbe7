// DOOR32.SYS: comm type, handle, baud, BBS, record number, real name, handle, level,
// minutes left, emulation, node.
#include <limits>

#include "bridge/board_readers.h"

namespace board {
namespace {

enum CommType : int32_t { commLocal = 0, commSerial = 1, commTelnet = 2 };

constexpr int32_t lowest = std::numeric_limits<int32_t>::min();
constexpr int32_t highest = std::numeric_limits<int32_t>::max();

void readPort(FieldReader& fields, const ReadOptions& options, BoardCaller& caller) {
  if (options.stdio) {  // the board redirects the door's I/O: lines 1 and 2 say nothing
    caller.portKind = PortKind::stdio;
    return;
  }
  const int32_t commType = fields.number(1, commLocal, commTelnet, "the comm type 0 (local), 1 (serial) or 2 (telnet)");
  if (commType == commTelnet) {
    caller.portKind = PortKind::socket;
    // The door takes descriptors up to 65535.
    caller.socketHandle = fields.number(
        2, 0, 65535,
        "the caller's socket handle (give --stdio when the board passes the caller on standard input and output)");
  } else if (commType == commSerial) {
    caller.portKind = PortKind::serial;
    caller.comPort = fields.number(2, 1, 255, "the caller's COM port number, 1 or more");
  }
}

}  // namespace

void readDoor32Sys(FieldReader& fields, const ReadOptions& options, BoardCaller& caller) {
  fields.requireLines(10, "DOOR32.SYS");
  readPort(fields, options, caller);
  caller.speed = readSpeed(fields, 3);
  caller.name = callerName(fields, 6, 7, options.name);
  caller.securityLevel = fields.number(8, lowest, highest, "the security level, a number");
  caller.minutesLeft = fields.number(9, lowest, highest, "the minutes left, a number");
  caller.colour = fields.number(10, 0, highest, "the emulation 0 (ASCII), 1 (ANSI), 2 (AVATAR), 3 (RIP) or 4") > 0;
  // The node only names the run's directory: a line that says nothing is no reason
  // to turn the caller away.
  caller.node = wholeNumber(fields.text(11)).value_or(0);
  if (caller.node < 0) caller.node = 0;
}

}  // namespace board
