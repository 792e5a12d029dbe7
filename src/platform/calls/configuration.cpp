// Host settings of the platform: the local screen, the display, the ANSI driver, the
// call log and the node, and the names of the QUANDREL_* variables.
#include "platform/calls/configuration.h"

#include <unistd.h>

#include "platform/platform.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <initializer_list>

namespace platform {

namespace {

HostConfiguration configurationInForce;

struct Choice {
  std::string_view text;
  int value;
};

// Matches `name`'s value against the accepted texts (the first two are named in the
// error, any further ones are other spellings of them); leaves `value` alone when
// the variable is unset or empty.
std::string readChoice(const EnvironmentLookup& lookup, const char* name, std::initializer_list<Choice> choices,
                       int& value) {
  const char* text = lookup(name);
  if (text == nullptr || *text == '\0') return {};
  for (const Choice& choice : choices) {
    if (text == choice.text) {
      value = choice.value;
      return {};
    }
  }
  return std::string(name) + "=" + text + ": expected " + std::string(choices.begin()[0].text) + " or " +
         std::string(choices.begin()[1].text);
}

constexpr std::string_view prefix = "QUANDREL_";

// The program's own variables, as the error lists them.
constexpr std::array<std::string_view, 6> singleNames = {"QUANDREL_SCREEN",   "QUANDREL_DISPLAY",
                                                         "QUANDREL_ANSI_SYS", "QUANDREL_NODE_DIR",
                                                         "QUANDREL_NODE",     "QUANDREL_LOG"};

constexpr const char* defaultLogName = "ZXQUANDR.LOG";

// The log's host path: ZXQUANDR.LOG in the current directory (the door's), another
// path, or none at all.
std::string readLogPath(const EnvironmentLookup& lookup) {
  const char* text = lookup("QUANDREL_LOG");
  if (text == nullptr || *text == '\0') return defaultLogName;
  if (std::string_view(text) == "none") return {};
  return text;
}

// A node's name goes into every line of the log as one field: printable, no blanks.
std::string readNode(const EnvironmentLookup& lookup, std::string& node) {
  const char* text = lookup("QUANDREL_NODE");
  if (text == nullptr || *text == '\0') return {};
  const std::string_view value(text);
  const bool printable = value.size() <= 32 && std::all_of(value.begin(), value.end(), [](char c) {
                           return static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7F;
                         });
  if (!printable) return "QUANDREL_NODE=" + std::string(value) + ": expected the node's number or name, 1 to 32 "
                         "printable characters without blanks";
  node = value;
  return {};
}

bool isKnown(std::string_view name) {
  for (std::string_view known : singleNames) {
    if (name == known) return true;
  }
  const auto numbered = [&](std::string_view stem, char first, char last) {
    return name.size() == stem.size() + 1 && name.starts_with(stem) && name.back() >= first && name.back() <= last;
  };
  return numbered("QUANDREL_COM", '1', '4') || numbered("QUANDREL_DRIVE_", 'A', 'Z');
}

}  // namespace

std::string readHostConfiguration(const EnvironmentLookup& lookup, HostConfiguration& configuration) {
  HostConfiguration read;
  int screen = static_cast<int>(read.screen);
  int colour = 1;
  int ansi = 1;
  std::string error = readChoice(lookup, "QUANDREL_SCREEN",
                                 {{"tty", static_cast<int>(ScreenChoice::tty)},
                                  {"none", static_cast<int>(ScreenChoice::none)}},
                                 screen);
  if (error.empty()) error = readChoice(lookup, "QUANDREL_DISPLAY", {{"colour", 1}, {"mono", 0}, {"color", 1}}, colour);
  if (error.empty()) error = readChoice(lookup, "QUANDREL_ANSI_SYS", {{"1", 1}, {"0", 0}}, ansi);
  if (error.empty()) error = readNode(lookup, read.node);
  if (!error.empty()) return error;
  read.logPath = readLogPath(lookup);
  read.screen = static_cast<ScreenChoice>(screen);
  read.colourDisplay = colour != 0;
  read.ansiDriver = ansi != 0;
  configuration = read;
  return {};
}

std::string checkVariableNames(const std::vector<std::string_view>& environment) {
  for (std::string_view entry : environment) {
    const std::string_view name = entry.substr(0, entry.find('='));
    if (!name.starts_with(prefix) || isKnown(name)) continue;
    std::string known = "QUANDREL_COM1..QUANDREL_COM4, QUANDREL_DRIVE_A..QUANDREL_DRIVE_Z";
    for (std::string_view single : singleNames) known += ", " + std::string(single);
    return std::string(entry) + ": not a setting of this program; expected one of " + known;
  }
  return {};
}

std::vector<std::string_view> processEnvironment() {
  std::vector<std::string_view> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) entries.emplace_back(*entry);
  return entries;
}

HostConfiguration& hostConfiguration() { return configurationInForce; }

// The install puts the bundled questions in share/quandrel under its prefix: found
// from the program's own place when it was installed under another prefix than the
// build's, else the build's.
std::string installedDataDirectory() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const std::filesystem::path beside = (program.parent_path() / QUANDREL_DATA_FROM_BIN).lexically_normal();
    if (std::filesystem::is_directory(beside, error)) return beside.string();
  }
  return QUANDREL_DATA_DIR;
}

}  // namespace platform
