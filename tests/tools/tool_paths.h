// Where the tool tests find the source tree and the build. Every test program sets
// both variables at its start (to the configured directories) unless they are set.
#pragma once

#include <cstdlib>
#include <string>

namespace tool_test {

inline std::string environmentDir(const char* variable) {
  const char* dir = std::getenv(variable);
  return dir != nullptr ? dir : "";
}

inline std::string sourceDir() { return environmentDir("QTEST_SOURCE_DIR"); }
inline std::string binaryDir() { return environmentDir("QTEST_BINARY_DIR"); }

}  // namespace tool_test
