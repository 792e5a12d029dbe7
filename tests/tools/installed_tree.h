// The build installed with `cmake --install` into a temporary prefix, once for the
// test program and removed when it ends.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "run_bridge.h"

namespace install_test {

struct InstalledTree {
  std::filesystem::path prefix;
  bool ok = false;
  std::string log;  // what cmake --install said

  InstalledTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quandrel-prefix-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    prefix = pattern;
    bridge_test::RunSetup install;
    install.arguments = {"/bin/sh", "-c", "cmake --install \"$0\" --prefix \"$1\" 2>&1", tool_test::binaryDir(),
                         prefix.string()};
    bridge_test::Process installing(install);
    ok = installing.waitForExit() == 0;
    log = installing.outputText();
  }
  ~InstalledTree() {
    std::error_code ignored;
    if (!prefix.empty()) std::filesystem::remove_all(prefix, ignored);
  }
  InstalledTree(const InstalledTree&) = delete;
  InstalledTree& operator=(const InstalledTree&) = delete;

  std::string program(const std::string& name) const { return (prefix / "bin" / name).string(); }
};

inline const InstalledTree& installedTree() {
  static const InstalledTree tree;
  return tree;
}

}  // namespace install_test
