// The build installed with `cmake --install` into a temporary prefix, once for the
// test program and removed when it ends.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "run_bridge.h"
#include "support/door_texts.h"
#include "support/pty_session.h"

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

// The sysop's first try of an installed door: `door` /L in the pseudo-terminal of a
// colour terminal, in `directory` (which holds the questions), no colour, quit at the
// first question. The door ends with 0 and writes its top ten there.
inline void playsALocalGame(const std::string& door, const std::filesystem::path& directory) {
  pty_test::PtyOptions options;
  options.arguments = {door, "/L"};
  options.workingDirectory = directory.string();
  options.setEnvironment = {{"QUANDREL_SCREEN", "tty"}, {"TERM", "xterm-256color"}};
  options.unsetEnvironment = {"QUANDREL_COM1", "QUANDREL_COM2", "QUANDREL_COM3", "QUANDREL_COM4",
                              "QUANDREL_NODE_DIR", "QUANDREL_DISPLAY", "QUANDREL_ANSI_SYS"};
  pty_test::PtySession session(options);
  ASSERT_TRUE(session.started()) << session.error();
  const auto wait = bridge_test::deadline;
  ASSERT_TRUE(session.waitForPrompt(door_texts::colourQuestion, wait)) << session.output();
  session.send("n");
  ASSERT_TRUE(session.waitForPrompt(bridge_test::answerPrompt, wait)) << session.output();
  session.send("Q");
  EXPECT_TRUE(session.waitForScreenText(door_texts::thanks, wait)) << session.output();
  const auto status = session.waitForExit(wait);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0);
  EXPECT_TRUE(std::filesystem::exists(directory / "ZXQUANDR.TOP")) << "the top ten is written in the door's directory";
}

inline const InstalledTree& installedTree() {
  static const InstalledTree tree;
  return tree;
}

}  // namespace install_test
