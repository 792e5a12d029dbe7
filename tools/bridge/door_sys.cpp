// DOOR.SYS, 31 lines or the 52-line form: port, speed, node, locked rate, name,
// security level, minutes left, graphics, and in the long form the alias.
#include <limits>

#include "bridge/board_readers.h"

namespace board {
namespace {

constexpr int32_t lowest = std::numeric_limits<int32_t>::min();
constexpr int32_t highest = std::numeric_limits<int32_t>::max();

constexpr int graphicsLine = 20;

bool readGraphics(FieldReader& fields) {
  const std::string_view graphics = fields.text(graphicsLine);
  if (equalsIgnoringCase(graphics, "GR")) return true;
  if (!equalsIgnoringCase(graphics, "NG") && !equalsIgnoringCase(graphics, "7E")) {
    fields.refuseFound(graphicsLine, "the graphics mode GR, NG or 7E");
  }
  return false;
}

}  // namespace

void readDoorSys(FieldReader& fields, const ReadOptions& options, BoardCaller& caller) {
  fields.requireLines(30, "DOOR.SYS");
  readComPortLine(fields, 1, options, caller);
  caller.speed = readSpeed(fields, 2);
  caller.node = wholeNumber(fields.text(4)).value_or(0);
  if (caller.node < 0) caller.node = 0;
  // Some writers put Y or N here instead of the locked port rate.
  caller.lockedSpeed = wholeNumber(fields.text(5)).value_or(0);
  if (caller.lockedSpeed < 0) caller.lockedSpeed = 0;
  // Line 14 is the caller's password: never read.
  const int aliasLine = caller.kind == DropFileKind::doorSys52 ? 36 : 0;
  caller.name = callerName(fields, 10, aliasLine, options.name);
  caller.securityLevel = fields.number(15, lowest, highest, "the security level, a number");
  caller.minutesLeft = fields.number(19, lowest, highest, "the minutes left, a number");
  caller.colour = readGraphics(fields);
}

}  // namespace board
