/*
 * Turns the command line into a RunOptions, or into one line saying what is wrong. parseRunOptions
 * walks the options from left to right: a name without '=' is tried as a flag first, and anything
 * else is looked up in valueOptions, whose setter checks the value and stores it. What follows the
 * options becomes the drop file and the door's arguments. checkTogether judges the combination
 * last, since an option may depend on one typed after it. An empty text means success at each of
 * these steps, and the `options` passed in change only when all of them succeed.
 */
#include "bridge/run_options.h"

#include <functional>
#include <string_view>

#include "bridge/board_text.h"

namespace launch {

// The text repeats the defaults that RunOptions sets (level 10, 20 minutes), so a change of either
// belongs in both places.
const char* const helpText =
    "usage: quandrel-run [options] DROPFILE [door arguments]\n"
    "       quandrel-run --ask-name [options] [--] [door arguments]\n"
    "       quandrel-run --check [options] DROPFILE [door arguments]\n"
    "\n"
    "Starts the Quandrel door for the caller that a board's drop file describes\n"
    "(DOOR32.SYS, DOOR.SYS or DORINFOn.DEF): writes the door's own drop file for\n"
    "the caller, wires the caller's line to the door's COM1 and returns the door's\n"
    "exit code.\n"
    "\n"
    "  --door-dir DIR        the door's directory, with its question file and top\n"
    "                        ten (default: the current directory)\n"
    "  --door PROGRAM        the door program (default: quandrel beside quandrel-run)\n"
    "  --node-dir DIR        write the door's drop file into DIR (default: a private\n"
    "                        directory made for the run and removed after it)\n"
    "  --stdio               the caller is on standard input and output, whatever\n"
    "                        the drop file says of the port\n"
    "  --serial COMn=DEVICE  the board's COMn is the serial device DEVICE\n"
    "  --real-name           play under the caller's real name, not the handle\n"
    "  --ask-name            a guest on the telnet socket on standard input (inetd,\n"
    "                        systemd Accept=yes): asks for a name, then plays\n"
    "  --level N             the guest's security level (default 10)\n"
    "  --minutes N           the guest's minutes (default 20)\n"
    "  --check               tell what the drop file and the door's files make of\n"
    "                        the caller (quandrel --check), starting no game and\n"
    "                        changing nothing: exit 0 when the caller can play\n"
    "  --help, --version\n"
    "\n"
    "Exit codes: the door's own; 128 + N when the door died of signal N; 2 when the\n"
    "door was not started (a drop file or option refused); 0 when a guest left\n"
    "before giving a name. With --check: 0 or 1.\n";

namespace {

// An option that takes a value, and what it does with it; the text it returns is the
// problem, empty when the value is good.
using ValueSetter = std::function<std::string(RunOptions&, const std::string&)>;

// Both limits are included, and `number` is written only when the value is good. With limits 1 and
// 32767, "0" gives: --minutes: expected minutes from 1 to 32767, found "0".
std::string setNumber(const std::string& value, int32_t low, int32_t high, const char* option, const char* what,
                      int32_t& number) {
  const std::optional<int32_t> parsed = board::wholeNumber(value);
  if (!parsed || *parsed < low || *parsed > high) {
    return std::string(option) + ": expected " + what + " from " + std::to_string(low) + " to " +
           std::to_string(high) + ", found \"" + value + "\"";
  }
  number = *parsed;
  return {};
}

// Splits at the first '=', so a device path may hold another one. In "COM1=/dev/ttyS0" it is at
// index 4, which leaves "COM1" for the port and "/dev/ttyS0" for the device. Without a '=' both
// parts stay empty and the test below refuses the value.
std::string setSerial(RunOptions& options, const std::string& value) {
  const std::size_t equals = value.find('=');
  const std::optional<int> port =
      equals == std::string::npos ? std::nullopt : board::comPortNumber(std::string_view(value).substr(0, equals));
  const std::string device = equals == std::string::npos ? "" : value.substr(equals + 1);
  // NOTE: a comma would add settings of its own to the door's line.
  if (!port || *port < 1 || device.empty() || device.find(',') != std::string::npos) {
    return "--serial: expected COMn=DEVICE, e.g. COM1=/dev/ttyS0 (no commas), found \"" + value + "\"";
  }
  // emplace keeps the entry that is there and reports the clash, so a second COM1 is refused even
  // when it names the same device.
  if (!options.serialDevices.emplace(*port, device).second) {
    return "--serial: COM" + std::to_string(*port) + " is named twice";
  }
  return {};
}

// The parser hands a setter no empty value. Given twice, a directory, program or number replaces
// the earlier one, --origin adds to its list, and --serial refuses a port it already has.
const std::map<std::string, ValueSetter, std::less<>> valueOptions = {
    {"--door-dir", [](RunOptions& o, const std::string& v) { o.doorDirectory = v; return std::string(); }},
    {"--door", [](RunOptions& o, const std::string& v) { o.doorProgram = v; return std::string(); }},
    {"--node-dir", [](RunOptions& o, const std::string& v) { o.nodeDirectory = v; return std::string(); }},
    {"--serial", setSerial},
    {"--origin",
     [](RunOptions& o, const std::string& v) {
       if (v != "*" && v.find("://") == std::string::npos) return "--origin: expected SCHEME://HOST[:PORT] or *, found \"" + v + "\"";
       o.origins.push_back(v);
       return std::string();
     }},
    {"--level",
     [](RunOptions& o, const std::string& v) {
       // The limits are those of a signed 16-bit number, so negative levels are accepted.
       return setNumber(v, -32768, 32767, "--level", "a security level", o.guestLevel);
     }},
    {"--minutes",
     [](RunOptions& o, const std::string& v) {
       return setNumber(v, 1, 32767, "--minutes", "minutes", o.guestMinutes);
     }},
};

// A flag option; false when `name` is none.
bool setFlag(std::string_view name, RunOptions& options) {
  if (name == "--help" || name == "-h") options.help = true;
  else if (name == "--version") options.version = true;
  else if (name == "--stdio") options.read.stdio = true;
  else if (name == "--real-name") options.read.name = board::NameChoice::realName;
  else if (name == "--ask-name") options.askName = true;
  else if (name == "--check") options.check = true;
  else if (name == "--websocket") options.websocket = true;
  else return false;
  return true;
}

// Options that make no sense together, and what must be there.
std::string checkTogether(const RunOptions& options, bool levelOrMinutes) {
  // Help and version need nothing else, so "--help" alone is not refused for lacking a drop file.
  if (options.help || options.version) return {};
  if (options.askName && options.check) return "--check looks at a drop file: expected no --ask-name";
  // This test and the next form a chain: --origin needs --websocket, which needs --ask-name. Past
  // both, a list of origins implies a guest.
  if (options.websocket && !options.askName) return "--websocket serves a guest: expected it with --ask-name";
  if (!options.origins.empty() && !options.websocket) return "--origin checks a browser's page: expected it with --websocket";
  if (options.askName) {
    if (options.read.stdio || !options.serialDevices.empty()) {
      return "--ask-name takes its caller from the socket on standard input: expected no --stdio or --serial";
    }
    return {};
  }
  // From here on the run has a drop file's caller and no guest to whom these values could apply.
  if (levelOrMinutes) return "--level and --minutes set a guest's values: expected them with --ask-name";
  if (options.dropFile.empty()) return "expected a drop file (DOOR32.SYS, DOOR.SYS, DORINFOn.DEF) or --ask-name";
  return {};
}

}  // namespace

std::string parseRunOptions(const std::vector<std::string>& arguments, RunOptions& options) {
  RunOptions parsed;
  // Remembers that one of the two was typed, which the stored numbers cannot tell: "--level 10"
  // leaves guestLevel equal to its default.
  bool levelOrMinutes = false;
  // Declared outside the loop because what follows the options is read from here on.
  std::size_t i = 0;
  for (; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // The "--" itself is stepped over, so what comes next may start with '-' and still not be read
    // as an option.
    if (argument == "--") {
      ++i;
      break;
    }
    // The first ordinary argument ends the options, so dashes after it belong to the door. A lone
    // "-" counts as ordinary.
    if (!argument.starts_with("-") || argument == "-") break;
    const std::size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    // A flag written with a value skips setFlag and is not found below either, so "--check=yes" is
    // an unknown option.
    if (equals == std::string::npos && setFlag(name, parsed)) continue;
    const auto option = valueOptions.find(name);
    if (option == valueOptions.end()) return "unknown option " + argument + "; expected one of those --help lists";
    std::string value;
    if (equals != std::string::npos) {
      value = argument.substr(equals + 1);
    } else if (i + 1 < arguments.size()) {
      // The next argument is taken whatever it starts with, so "--level -5" works. Moving `i`
      // keeps the value from being read as an option in the next round.
      value = arguments[++i];
    } else {
      return name + ": expected a value after it";
    }
    if (value.empty()) return name + ": expected a value, found an empty one";
    if (std::string problem = option->second(parsed, value); !problem.empty()) return problem;
    levelOrMinutes = levelOrMinutes || name == "--level" || name == "--minutes";
  }
  // For "--stdio DOOR.SYS -x" the loop stops at index 1: DOOR.SYS is the drop file and "-x" goes
  // to the door. With --ask-name nothing is taken as a drop file, and all that is left goes to the
  // door.
  if (!parsed.askName && i < arguments.size()) parsed.dropFile = arguments[i++];
  parsed.doorArguments.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i), arguments.end());
  if (std::string problem = checkTogether(parsed, levelOrMinutes); !problem.empty()) return problem;
  options = std::move(parsed);
  return {};
}

}  // namespace launch
