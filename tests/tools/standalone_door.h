// The standalone telnet door as its unit files start it, for the tests of the guide's
// recipes and of the package: a unit file's settings, its command line in words, and
// a guest who connects and gives a name.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "run_bridge.h"
#include "support/loopback.h"

namespace standalone_door {

inline constexpr std::string_view namePrompt = "Your name (1 to 30 characters): ";

inline std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> list;
  for (std::string word; in >> word;) list.push_back(word);
  return list;
}

// The value of `key=` in a unit file; empty when the file has none.
inline std::string unitSetting(const std::filesystem::path& unit, const std::string& key) {
  std::istringstream lines(bridge_test::readFile(unit));
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(key + "=")) return line.substr(key.size() + 1);
  }
  return {};
}

// Connects a guest to `port` and gives `name` at the name prompt; the connection stays
// open (-1 when it could not be made).
inline int guestArrives(uint16_t port, const std::string& name) {
  const int caller = test_support::connectTo(port);
  if (caller < 0) return -1;
  const std::string greeting = bridge_test::readUntilText(caller, namePrompt);
  EXPECT_NE(greeting.find(namePrompt), std::string::npos) << greeting;
  const std::string typed = name + "\r\n";
  EXPECT_EQ(send(caller, typed.data(), typed.size(), MSG_NOSIGNAL), static_cast<ssize_t>(typed.size()));
  return caller;
}

}  // namespace standalone_door
