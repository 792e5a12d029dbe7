// DORINFOn.DEF: BBS, sysop, port, "2400 BAUD,N,8,1", networked, first and last name,
// city, graphics, security level, minutes left, FOSSIL.
#include <limits>

#include "bridge/board_readers.h"
#include "bridge/door_name.h"

namespace board {
namespace {

constexpr int32_t lowest = std::numeric_limits<int32_t>::min();
constexpr int32_t highest = std::numeric_limits<int32_t>::max();

constexpr int rateLine = 5;
constexpr int firstNameLine = 7;
constexpr int lastNameLine = 8;

// The rate that starts "2400 BAUD,N,8,1" (or stands alone).
int32_t readRate(FieldReader& fields) {
  const std::string_view text = fields.text(rateLine);
  // "2400 BAUD,N,8,1" is cut at the blank and "2400,N,8,1" at the comma, both leaving "2400"; with
  // neither present the whole text is tried.
  const std::optional<int32_t> rate = wholeNumber(text.substr(0, text.find_first_of(" \t,")));
  if (rate && *rate >= 0) return *rate;
  fields.refuseFound(rateLine, "the rate first, as in 2400 BAUD,N,8,1");
  return 0;
}

std::string readName(FieldReader& fields) {
  const std::string first = doorName(fields.text(firstNameLine));
  // Tested after doorName, so a line holding only control bytes counts as empty too. A missing
  // last name is accepted.
  if (first.empty()) {
    fields.refuseFound(firstNameLine, "the caller's first name");
    return {};
  }
  const std::string last = doorName(fields.text(lastNameLine));
  // Each part may fill the name field alone, so the joined name is cut again: 200 and 100
  // characters with the blank make 301, cut to 255.
  return doorName(last.empty() ? first : first + " " + last);
}

}  // namespace

// The fields are read in rising line order, so that the refusal kept is the one nearest the top of
// the file.
void readDorinfoDef(FieldReader& fields, const ReadOptions& options, BoardCaller& caller) {
  fields.requireLines(12, "DORINFOn.DEF");
  readComPortLine(fields, 4, options, caller);
  caller.speed = readRate(fields);
  caller.name = readName(fields);
  caller.colour = fields.number(10, 0, highest, "the graphics 0 (ASCII), 1 (ANSI) or 2 (AVATAR)") > 0;
  caller.securityLevel = fields.number(11, lowest, highest, "the security level, a number");
  caller.minutesLeft = fields.number(12, lowest, highest, "the minutes left, a number");
}

}  // namespace board
