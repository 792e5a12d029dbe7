// Host settings of the platform: the local screen, the display, the ANSI driver.
#include "platform/calls/configuration.h"

#include <string_view>

namespace platform {

namespace {

HostConfiguration configurationInForce;

struct Choice {
  std::string_view text;
  int value;
};

// Matches `name`'s value against two accepted texts; leaves `value` alone when the
// variable is unset or empty.
std::string readChoice(const EnvironmentLookup& lookup, const char* name, Choice first,
                       Choice second, int& value) {
  const char* text = lookup(name);
  if (text == nullptr || *text == '\0') return {};
  if (text == first.text) {
    value = first.value;
    return {};
  }
  if (text == second.text) {
    value = second.value;
    return {};
  }
  return std::string(name) + "=" + text + ": expected " + std::string(first.text) + " or " +
         std::string(second.text);
}

}  // namespace

std::string readHostConfiguration(const EnvironmentLookup& lookup, HostConfiguration& configuration) {
  HostConfiguration read;
  int screen = static_cast<int>(read.screen);
  int colour = 1;
  int ansi = 1;
  std::string error =
      readChoice(lookup, "QUANDREL_SCREEN", {"tty", static_cast<int>(ScreenChoice::tty)},
                 {"none", static_cast<int>(ScreenChoice::none)}, screen);
  if (error.empty()) error = readChoice(lookup, "QUANDREL_DISPLAY", {"colour", 1}, {"mono", 0}, colour);
  if (error.empty()) error = readChoice(lookup, "QUANDREL_ANSI_SYS", {"1", 1}, {"0", 0}, ansi);
  if (!error.empty()) return error;
  read.screen = static_cast<ScreenChoice>(screen);
  read.colourDisplay = colour != 0;
  read.ansiDriver = ansi != 0;
  configuration = read;
  return {};
}

HostConfiguration& hostConfiguration() { return configurationInForce; }

}  // namespace platform
