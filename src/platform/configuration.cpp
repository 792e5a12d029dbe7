// Host settings of the platform core and the display adapter they describe.
#include "platform/configuration.h"

#include <cstdlib>
#include <string_view>

#include "platform/core.h"

namespace platform {

namespace {

HostConfiguration configurationInForce;

// The display adapter of the machine, fitted when it was started.
bool colourAdapter = true;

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

namespace core {

void setColourDisplay(bool colour) { colourAdapter = colour; }

}  // namespace core

AdapterInfo detectGraphicsAdapter() {
  core::enter();
  // A colour display reports a VGA in its high-resolution mode (codes 9 and 2); a
  // text-only monochrome adapter has no graphics to detect.
  if (colourAdapter) return {9, 2};
  return {-2, -2};
}

}  // namespace platform
