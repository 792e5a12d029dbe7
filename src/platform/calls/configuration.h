// The host settings of the platform, read from the environment as an emulator reads
// its own: QUANDREL_SCREEN, QUANDREL_DISPLAY, QUANDREL_ANSI_SYS, QUANDREL_LOG and
// QUANDREL_NODE, and the check
// that every QUANDREL_* variable set is one the program knows. Internal.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class ScreenChoice { automatic, tty, none };

struct HostConfiguration {
  ScreenChoice screen = ScreenChoice::automatic;  // automatic: tty when one is attached
  bool colourDisplay = true;
  bool ansiDriver = true;
  std::string logPath = "ZXQUANDR.LOG";  // QUANDREL_LOG; empty: none
  std::string node;                      // QUANDREL_NODE; empty: not set
};

// Looks a variable up; nullptr when it is not set.
using EnvironmentLookup = std::function<const char*(const char*)>;

// Reads the settings. Returns an empty text, or one line naming the variable, its
// value and what it accepts. An empty value counts as not set.
std::string readHostConfiguration(const EnvironmentLookup& lookup, HostConfiguration& configuration);

// Checks the names of the environment's entries ("NAME=value"): a QUANDREL_*
// variable the program does not know (a misspelt one would silently do nothing) is
// refused with one line naming it and listing the known ones. The variables of the
// project's build and test scripts, which the door ignores, pass.
std::string checkVariableNames(const std::vector<std::string_view>& environment);
// The environment's entries, for checkVariableNames.
std::vector<std::string_view> processEnvironment();

// The settings in force for this run (set by the run entry).
HostConfiguration& hostConfiguration();

}  // namespace platform
