// The host settings of the platform, read from the environment as an emulator reads
// its own: QUANDREL_SCREEN, QUANDREL_DISPLAY and QUANDREL_ANSI_SYS. Internal.
#pragma once

#include <functional>
#include <string>

namespace platform {

enum class ScreenChoice { automatic, tty, none };

struct HostConfiguration {
  ScreenChoice screen = ScreenChoice::automatic;  // automatic: tty when one is attached
  bool colourDisplay = true;
  bool ansiDriver = true;
};

// Looks a variable up; nullptr when it is not set.
using EnvironmentLookup = std::function<const char*(const char*)>;

// Reads the settings. Returns an empty text, or one line naming the variable, its
// value and what it accepts. An empty value counts as not set.
std::string readHostConfiguration(const EnvironmentLookup& lookup, HostConfiguration& configuration);

// The settings in force for this run (set by the run entry).
HostConfiguration& hostConfiguration();

}  // namespace platform
