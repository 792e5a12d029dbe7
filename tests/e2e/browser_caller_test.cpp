// The real thing: a headless chromium loads the page from the door's own WebSocket
// listener and plays through it (tests/web/browser_caller.mjs drives it). It needs
// node, Debian's chromium and web/node_modules (scripts/deps brings all three); a
// machine without them skips the test, loudly, except in CI, where it fails.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "e2e/door_process.h"
#include "support/door_run.h"
#include "support/loopback.h"
#include "support/program_run.h"
#include "support/temp_dir.h"
#include "support/timed_reads.h"

namespace {

namespace fs = std::filesystem;
using door_e2e::DoorOptions;
using door_e2e::DoorProcess;

// A browser run takes seconds; this bounds one that hangs.
constexpr std::chrono::milliseconds browserDeadline = std::chrono::seconds(120);

std::string missingTool() {
  const fs::path web = test_support::sourceDirectory() / "web";
  if (!fs::exists(web / "node_modules" / "puppeteer-core")) return "web/node_modules (npm ci in web/)";
  const char* chromium = std::getenv("QUANDREL_CHROMIUM");
  if (!fs::exists(chromium != nullptr ? chromium : "/usr/bin/chromium")) return "chromium (Debian package chromium)";
  if (!fs::exists("/usr/bin/node") && !fs::exists("/usr/local/bin/node")) return "node";
  return {};
}

std::string nodeProgram() { return fs::exists("/usr/bin/node") ? "/usr/bin/node" : "/usr/local/bin/node"; }

TEST(BrowserCaller, PlaysThreeQuestionsOnThePageFromTheDoor) {
  if (const std::string missing = missingTool(); !missing.empty()) {
    if (std::getenv("CI") != nullptr) FAIL() << missing << " is missing: scripts/deps installs it";
    GTEST_SKIP() << "SKIPPED LOUDLY: " << missing << " is missing (scripts/deps installs it)";
  }
  TempDir directory;
  door_e2e::prepareDirectory(directory.path());
  const uint16_t port = test_support::freePort();
  const std::string address = "127.0.0.1:" + std::to_string(port);
  DoorOptions options;
  options.directory = directory.path();
  options.settings["QUANDREL_COM1"] = "tcp-listen:" + address + ",websocket";
  options.settings["QUANDREL_SCREEN"] = "none";
  DoorProcess door(options);
  ASSERT_TRUE(door.started());
  const std::string waiting = "quandrel: COM1 waiting for a caller on " + address + "\n";
  ASSERT_EQ(door.errorsUntil([&](const std::string& got) { return got.size() >= waiting.size(); }), waiting);

  // The screenshot stays in the build tree, for a person to look at.
  const fs::path screenshot = test_support::buildDirectory() / "browser-first-question.png";
  fs::remove(screenshot);
  test_support::Pipe output;
  test_support::Pipe errors;
  ASSERT_TRUE(output.made() && errors.made());
  test_support::ProgramSetup browser;
  browser.arguments = {nodeProgram(), (test_support::sourceDirectory() / "tests" / "web" / "browser_caller.mjs").string(),
                       "http://" + address + "/", screenshot.string(),
                       (test_support::buildDirectory() / "browser-end-of-call.png").string()};
  browser.directory = test_support::sourceDirectory() / "web";
  browser.output = output.writeEnd();
  browser.errors = errors.writeEnd();
  test_support::ProgramRun run(browser);
  output.closeWriteEnd();
  errors.closeWriteEnd();
  ASSERT_TRUE(run.started());
  const std::string said = test_support::readToEnd(output.readEnd(), nullptr, browserDeadline);
  const std::string complaints = test_support::readToEnd(errors.readEnd(), nullptr, std::chrono::seconds(5));
  EXPECT_EQ(run.waitForExit(browserDeadline), 0) << said << complaints;

  const size_t verdicts = door_test::countOf(said, "verdict: You are right!\n") +
                          door_test::countOf(said, "verdict: Sorry, you are wrong!\n");
  EXPECT_EQ(verdicts, 3u) << said << complaints;
  EXPECT_NE(said.find("ended: The call has ended.\n"), std::string::npos) << said << complaints;
  EXPECT_NE(said.find("call-again: visible\n"), std::string::npos) << said;
  EXPECT_EQ(door.waitForExit(), 0) << door.allErrors();

  std::ifstream png(screenshot, std::ios::binary);
  std::string signature(8, '\0');
  png.read(signature.data(), 8);
  EXPECT_EQ(signature, "\x89PNG\r\n\x1a\n") << "a screenshot of the first question at " << screenshot;
}

}  // namespace
