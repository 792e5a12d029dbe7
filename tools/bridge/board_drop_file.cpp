/*
 * Turns the bytes of a board's drop file into one caller record or one refusal. The kind is
 * settled first, by file name and then by the shape of the lines, and it picks the reader that
 * fills the record. All readers share one FieldReader, which keeps the first refusal, so reading
 * can run on after a failed field and success is judged once at the end. The helpers at the bottom
 * are the name, port and speed steps offered to those readers.
 */
#include "bridge/board_drop_file.h"

#include <limits>

#include "bridge/board_readers.h"
#include "bridge/door_name.h"

namespace board {
namespace {

constexpr int32_t largest = std::numeric_limits<int32_t>::max();

std::string_view baseName(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// DORINFO.DEF, DORINFO1.DEF, DORINFOA.DEF, DORINFO12.DEF: "DORINFO", up to two
// characters, ".DEF".
bool isDorinfoName(std::string_view name) {
  // Lower case is enough, as both ends are compared ignoring case.
  constexpr std::string_view head = "dorinfo";
  constexpr std::string_view tail = ".def";
  // The lengths are tested first: on a name shorter than ".def" the subtraction in the last substr
  // would wrap and substr would throw. Names of 11 to 13 characters pass.
  return name.size() >= head.size() + tail.size() && name.size() <= head.size() + tail.size() + 2 &&
         equalsIgnoringCase(name.substr(0, head.size()), head) &&
         equalsIgnoringCase(name.substr(name.size() - tail.size()), tail);
}

// The node in DORINFOn.DEF, when n is a number.
int32_t dorinfoNode(std::string_view name) {
  if (!isDorinfoName(name)) return 0;
  // Takes what stands between the 7 characters of "DORINFO" and the 4 of ".DEF": DORINFO12.DEF
  // gives 12, while DORINFO.DEF and DORINFOA.DEF hold no number and give 0.
  const std::optional<int32_t> node = wholeNumber(name.substr(7, name.size() - 7 - 4));
  return node && *node > 0 ? *node : 0;
}

DropFileKind doorSysForm(const std::vector<std::string>& lines) {
  // The 52-line form, its last line perhaps missing.
  return lines.size() >= 51 ? DropFileKind::doorSys52 : DropFileKind::doorSys31;
}

// `number` is 1 based and must not be 0, which would index far outside the vector. The view points
// into `lines`, so it must not outlive them.
std::string_view lineAt(const std::vector<std::string>& lines, std::size_t number) {
  return number <= lines.size() ? trimBlanks(lines[number - 1]) : std::string_view();
}

bool looksLikeDoorSys(const std::vector<std::string>& lines) {
  // One line short of the 31-line form, so a file missing its last line is still known.
  return lines.size() >= 30 && comPortNumber(lineAt(lines, 1)).has_value();
}

bool looksLikeDorinfo(const std::vector<std::string>& lines) {
  if (lines.size() < 12 || !comPortNumber(lineAt(lines, 4))) return false;
  const std::string_view rate = lineAt(lines, 5);
  // Only the part before the first blank or comma must be a number: "38400 BAUD,N,8,1" is tested
  // as "38400". Without a separator, find_first_of gives npos and the whole line is tested.
  return wholeNumber(rate.substr(0, rate.find_first_of(" ,"))).has_value();
}

// Line 2 is left out: a DOOR32.SYS kept under another name whose handle is bad is
// still known by its form, so that its refusal names line 2.
bool looksLikeDoor32(const std::vector<std::string>& lines) {
  if (lines.size() < 10) return false;
  const std::optional<int32_t> commType = wholeNumber(lineAt(lines, 1));
  if (!commType || *commType < 0 || *commType > 2) return false;
  for (std::size_t line : {3, 8, 9, 10}) {
    if (!wholeNumber(lineAt(lines, line))) return false;
  }
  return true;
}

}  // namespace

DropFileKind detectDropFileKind(std::string_view fileName, const std::vector<std::string>& lines) {
  const std::string_view name = baseName(fileName);
  // A known name decides without a look at the contents, so a damaged DOOR.SYS still goes to its
  // own reader, which can refuse the exact line, instead of ending as unknown.
  if (equalsIgnoringCase(name, "door32.sys")) return DropFileKind::door32Sys;
  if (equalsIgnoringCase(name, "door.sys")) return doorSysForm(lines);
  if (isDorinfoName(name)) return DropFileKind::dorinfoDef;
  if (looksLikeDoorSys(lines)) return doorSysForm(lines);
  if (looksLikeDorinfo(lines)) return DropFileKind::dorinfoDef;
  if (looksLikeDoor32(lines)) return DropFileKind::door32Sys;
  return DropFileKind::unknown;
}

BoardRead readBoardDropFile(std::string_view fileName, std::string_view bytes, const ReadOptions& options) {
  FieldReader fields(bytes);
  std::vector<std::string> lines;
  for (int line = 1; line <= fields.lineCount(); ++line) lines.emplace_back(fields.text(line));
  BoardRead read;
  read.caller.kind = detectDropFileKind(fileName, lines);
  switch (read.caller.kind) {
    case DropFileKind::door32Sys:
      readDoor32Sys(fields, options, read.caller);
      break;
    case DropFileKind::doorSys31:
    case DropFileKind::doorSys52:
      readDoorSys(fields, options, read.caller);
      break;
    case DropFileKind::dorinfoDef:
      readDorinfoDef(fields, options, read.caller);
      // The node comes from the file name, not from a line, so it is set here, outside the reader.
      read.caller.node = dorinfoNode(baseName(fileName));
      break;
    case DropFileKind::unknown:
      // Its first line is what tells the forms apart, so that is the line named.
      fields.refuseFound(1, "a DOOR32.SYS, DOOR.SYS or DORINFOn.DEF drop file (line 1 a comm type 0, 1 or 2, "
                            "or a port such as COM1:; or line 4 a port)");
      break;
  }
  read.ok = fields.ok();
  read.refusal = fields.refusal();
  if (!read.ok) {
    // A refused read must not hand on a half-filled caller. Only the kind survives, so kindName
    // and portLine still work for a message about the file.
    const DropFileKind kind = read.caller.kind;
    read.caller = BoardCaller();
    read.caller.kind = kind;
  }
  return read;
}

std::string refusalText(std::string_view path, const Refusal& refusal) {
  std::string text(path);
  if (refusal.line > 0) text += " line " + std::to_string(refusal.line);
  return text + ": " + refusal.expected;
}

int portLine(DropFileKind kind) {
  switch (kind) {
    case DropFileKind::door32Sys:
      return 2;
    case DropFileKind::doorSys31:
    case DropFileKind::doorSys52:
      return 1;
    case DropFileKind::dorinfoDef:
      return 4;
    case DropFileKind::unknown:
      break;
  }
  return 0;
}

std::string_view kindName(DropFileKind kind) {
  switch (kind) {
    case DropFileKind::door32Sys:
      return "DOOR32.SYS";
    case DropFileKind::doorSys31:
      return "DOOR.SYS (31 lines)";
    case DropFileKind::doorSys52:
      return "DOOR.SYS (52 lines)";
    case DropFileKind::dorinfoDef:
      return "DORINFOn.DEF";
    case DropFileKind::unknown:
      break;
  }
  return "unknown";
}

std::string callerName(FieldReader& fields, int realNameLine, int handleLine, NameChoice choice) {
  if (choice == NameChoice::handle && handleLine > 0) {
    std::string handle = doorName(fields.text(handleLine));
    // A handle that comes out empty falls through to the real name, and is no refusal by itself.
    if (!handle.empty()) return handle;
  }
  std::string name = doorName(fields.text(realNameLine));
  if (name.empty()) fields.refuseFound(realNameLine, "the caller's name");
  return name;
}

void readComPortLine(FieldReader& fields, int line, const ReadOptions& options, BoardCaller& caller) {
  // Returns before the port line is read, so an unreadable port cannot refuse a caller who is on
  // stdio; comPort keeps its 0.
  if (options.stdio) {
    caller.portKind = PortKind::stdio;
    return;
  }
  caller.comPort = fields.comPort(line);
  // A port that cannot be read also gives 0 and so looks local here, but its refusal stands in
  // `fields` and readBoardDropFile then drops the caller.
  caller.portKind = caller.comPort == 0 ? PortKind::local : PortKind::serial;
}

int32_t readSpeed(FieldReader& fields, int line) {
  return fields.number(line, 0, largest, "the speed in bit/s, a number of 0 or more");
}

}  // namespace board
