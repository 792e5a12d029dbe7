// The machine's host configuration: QUANDREL_COM1..4, each a comma-separated list
// of settings for its port: at most one line (tcp-listen:HOST:PORT, fd:N, fd:IN:OUT,
// stdio, serial:DEVICE) and the options telnet, modem, nomodem, charset=CHARSET,
// pace, uart=TYPE. Internal to the emulated PC.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/line/line_config.h"
#include "platform/pc/com_ports.h"

namespace pc {

struct PortConfig {
  UartType type = UartType::uart16550A;  // unset: a 16550A with nothing attached
  PortOptions options;
  lines::LineConfig line;
};

struct MachineConfig {
  std::array<PortConfig, comPortCount> ports;
};

// Reads one variable's value ("tcp-listen:127.0.0.1:2323,telnet,uart=8250"); false
// when a setting is unknown or malformed, with what was expected in `problem` (when
// given) and `config` unchanged.
bool parsePortConfig(std::string_view value, PortConfig& config, std::string* problem = nullptr);
// Reads QUANDREL_COM1..4 into `config`; an empty text, or one line naming the first
// bad variable and what it accepts (`config` unchanged then).
std::string readMachineConfig(MachineConfig& config);

}  // namespace pc
