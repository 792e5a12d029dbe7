/*
 * Turns the caller's port into a line setting, which main places among the settings that
 * doorEnvironment merges over the inherited variables; runDoor's wait loop later asks
 * forwardsSignal about each signal other than SIGCHLD.
 */
#include "bridge/door_environment.h"

#include <csignal>
#include <string_view>

namespace launch {
namespace {

// An entry without '=' counts as all name, since substr takes npos as "to the end".
std::string_view variableName(std::string_view entry) { return entry.substr(0, entry.find('=')); }

// QUANDREL_COM1 to QUANDREL_COM4, QUANDREL_NODE_DIR and QUANDREL_NODE: the run's own.
bool isDoorPlacement(std::string_view name) {
  if (name == "QUANDREL_NODE_DIR" || name == "QUANDREL_NODE") return true;
  // The size test comes first so that name[12] exists; QUANDREL_COM10, 14 characters long, is not
  // matched.
  return name.size() == 13 && name.starts_with("QUANDREL_COM") && name[12] >= '1' && name[12] <= '4';
}

}  // namespace

std::string callerLineSetting(const board::BoardCaller& caller, const std::string& serialDevice) {
  switch (caller.portKind) {
    case board::PortKind::socket:
      return "fd:" + std::to_string(caller.socketHandle) + ",telnet";
    case board::PortKind::stdio:
      return "stdio";
    case board::PortKind::serial:
      return "serial:" + serialDevice;
    case board::PortKind::local:
      break;
  }
  // On an empty result main adds no COM1 setting.
  return {};
}

std::string webSocketLineSetting(int fd) { return "fd:" + std::to_string(fd) + ",websocket=open,charset=utf8"; }

std::vector<std::string> doorEnvironment(const std::vector<std::string>& inherited, const Settings& settings) {
  std::vector<std::string> environment;
  for (const std::string& entry : inherited) {
    const std::string_view name = variableName(entry);
    bool replaced = isDoorPlacement(name);
    for (const auto& setting : settings) replaced = replaced || setting.first == name;
    if (!replaced) environment.push_back(entry);
  }
  // Inherited entries of the same names are already gone, so these values cannot be shadowed by
  // older ones.
  for (const auto& [name, value] : settings) environment.push_back(name + "=" + value);
  return environment;
}

bool forwardsSignal(int signal, bool sentByKernel, bool sessionLeader) {
  if (!sentByKernel) return true;
  return signal == SIGHUP && sessionLeader;
}

}  // namespace launch
