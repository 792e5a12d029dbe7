#include "platform/pc/machine_config.h"

#include <cctype>
#include <cstdlib>

namespace pc {
namespace {

struct NamedUartType {
  std::string_view name;
  UartType type;
};
constexpr NamedUartType uartTypeNames[] = {
    {.name = "8250", .type = UartType::uart8250},
    {.name = "16450", .type = UartType::uart16450},
    {.name = "16550", .type = UartType::uart16550},
    {.name = "16550a", .type = UartType::uart16550A},
    {.name = "none", .type = UartType::none},
};

constexpr std::string_view accepted =
    "expected a comma-separated list of uart=8250|16450|16550|16550a|none and pace";

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

bool applySetting(std::string_view setting, PortConfig& config) {
  const std::string lower = lowerCase(setting);
  if (lower == "pace") {
    config.options.pace = true;
    return true;
  }
  constexpr std::string_view uartPrefix = "uart=";
  if (!lower.starts_with(uartPrefix)) return false;
  const std::string_view name = std::string_view(lower).substr(uartPrefix.size());
  for (const NamedUartType& entry : uartTypeNames) {
    if (entry.name == name) {
      config.type = entry.type;
      return true;
    }
  }
  return false;
}

}  // namespace

bool parsePortConfig(std::string_view value, PortConfig& config) {
  PortConfig parsed;
  while (!value.empty()) {
    const size_t comma = value.find(',');
    const std::string_view setting = value.substr(0, comma);
    if (!applySetting(setting, parsed)) return false;
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
    if (value.empty()) return false;  // a trailing comma names nothing
  }
  config = parsed;
  return true;
}

std::string readMachineConfig(MachineConfig& config) {
  MachineConfig parsed;
  for (int i = 0; i < comPortCount; ++i) {
    const std::string name = "QUANDREL_COM" + std::to_string(i + 1);
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) continue;
    if (!parsePortConfig(value, parsed.ports[i])) {
      return name + "=" + value + ": " + std::string(accepted);
    }
  }
  config = parsed;
  return {};
}

}  // namespace pc
