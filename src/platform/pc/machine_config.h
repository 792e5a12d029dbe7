// The machine's host configuration: QUANDREL_COM1..4, each a comma-separated list
// of settings for its port. Internal to the emulated PC.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/pc/machine.h"

namespace pc {

struct PortConfig {
  UartType type = UartType::uart16550A;  // unset: a 16550A with nothing attached
  PortOptions options;
};

struct MachineConfig {
  std::array<PortConfig, comPortCount> ports;
};

// Reads one variable's value ("uart=8250,pace"); false when a setting is unknown.
bool parsePortConfig(std::string_view value, PortConfig& config);
// Reads QUANDREL_COM1..4 into `config`; an empty text, or one line naming the first
// bad variable and what it accepts (`config` unchanged then).
std::string readMachineConfig(MachineConfig& config);

}  // namespace pc
