// The real thing: a headless chromium loads the page from the door's own WebSocket
// listener and plays through it (tests/web/browser_caller.mjs drives it), once
// straight from the door and once over https:// and wss:// through nginx as the
// sysop's guide sets it up. It needs node, Debian's chromium and web/node_modules,
// and nginx and openssl for the second (scripts/deps brings them all); a machine
// without them skips, loudly, except in CI, where the test fails.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "e2e/door_process.h"
#include "support/door_run.h"
#include "support/door_texts.h"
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

// QTEST_CHROMIUM names another browser binary. missingTools checks whatever this returns, so a
// wrong path there counts as a missing chromium.
std::string chromium() {
  const char* given = std::getenv("QTEST_CHROMIUM");
  return given != nullptr ? given : "/usr/bin/chromium";
}

// Looks in these four directories in this order, not in the PATH variable, and returns an empty
// string if none has an executable of that name; missingTools relies on that.
std::string programOnPath(const std::string& name) {
  for (const char* directory : {"/usr/local/bin", "/usr/bin", "/usr/sbin", "/bin"}) {
    const fs::path program = fs::path(directory) / name;
    if (access(program.c_str(), X_OK) == 0) return program.string();
  }
  return {};
}

// What a test needs that the machine lacks, or nothing.
std::string missingTools(const std::vector<std::string>& programs) {
  if (!fs::exists(test_support::sourceDirectory() / "web" / "node_modules" / "puppeteer-core")) {
    return "web/node_modules (npm ci in web/)";
  }
  if (!fs::exists(chromium())) return "chromium (Debian package chromium)";
  for (const std::string& program : programs) {
    if (programOnPath(program).empty()) return program;
  }
  return {};
}

// A macro rather than a function because FAIL and GTEST_SKIP return from the function they stand
// in, which has to be the test body itself. It belongs at the top of a test, before anything is
// started. Only the first missing tool is named, and CI counts as set even when its value is
// empty.
#define SKIP_WITHOUT(...)                                                                         \
  if (const std::string missing = missingTools({__VA_ARGS__}); !missing.empty()) {                \
    if (std::getenv("CI") != nullptr) FAIL() << missing << " is missing: scripts/deps installs it"; \
    GTEST_SKIP() << "SKIPPED LOUDLY: " << missing << " is missing (scripts/deps installs it)";      \
  }

// A file that cannot be opened gives an empty string, not an error. The callers count on it: a
// missing guide yields no nginx block, and a missing screenshot fails the signature check.
std::string fileText(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The door listening for a browser on 127.0.0.1:`port`.
DoorOptions browserDoor(const fs::path& directory, uint16_t port) {
  DoorOptions options;
  options.directory = directory;
  options.settings["QUANDREL_COM1"] = "tcp-listen:127.0.0.1:" + std::to_string(port) + ",websocket";
  options.settings["QUANDREL_SCREEN"] = "none";
  return options;
}

// Reads until as many bytes have come as the message has, then compares everything exactly, so
// that any other complaint on the door's standard error makes this false. Waiting for the message
// also keeps the browser from connecting before the door listens.
bool saysItWaits(DoorProcess& door, uint16_t port) {
  const std::string waiting = "quandrel: COM1 waiting for a caller on 127.0.0.1:" + std::to_string(port) + "\n";
  return door.errorsUntil([&](const std::string& got) { return got.size() >= waiting.size(); }) == waiting;
}

struct BrowserRun {
  int exitCode = -1;
  std::string said;        // its standard output: the verdicts and the end
  std::string complaints;  // its standard error
};

// The browser caller on `address`, its screenshots named after `name` in the build tree.
BrowserRun browse(const std::string& address, const std::string& name, bool trustTestCertificate = false) {
  test_support::Pipe output;
  test_support::Pipe errors;
  test_support::ProgramSetup browser;
  browser.arguments = {programOnPath("node"),
                       (test_support::sourceDirectory() / "tests" / "web" / "browser_caller.mjs").string(), address,
                       (test_support::buildDirectory() / (name + "-first-question.png")).string(),
                       (test_support::buildDirectory() / (name + "-end-of-call.png")).string()};
  browser.directory = test_support::sourceDirectory() / "web";
  // Only the run through nginx asks for this, since its certificate is signed by nobody but
  // itself.
  if (trustTestCertificate) browser.environment = {{"QTEST_TRUST_TEST_CERTIFICATE", "1"}};
  browser.output = output.writeEnd();
  browser.errors = errors.writeEnd();
  test_support::ProgramRun run(browser);
  // The child has its own copies of the write ends. While this process kept its copies open, the
  // reads below would not see the end of the output when the browser exits.
  output.closeWriteEnd();
  errors.closeWriteEnd();
  BrowserRun result;
  // Read before waiting for the exit: a browser blocked on a full output pipe would never get as
  // far as exiting.
  result.said = test_support::readToEnd(output.readEnd(), nullptr, browserDeadline);
  result.complaints = test_support::readToEnd(errors.readEnd(), nullptr, std::chrono::seconds(5));
  result.exitCode = run.waitForExit(browserDeadline);
  return result;
}

// The browser played three questions to the end of the call, and left a screenshot.
void expectAWholeCall(const BrowserRun& run, const std::string& name) {
  EXPECT_EQ(run.exitCode, 0) << run.said << run.complaints;
  // Right and wrong verdicts are added up, because the test asks only that three questions were
  // answered and judged, not how well.
  const size_t verdicts = door_test::countOf(run.said, "verdict: " + door_texts::right + "\n") +
                          door_test::countOf(run.said, "verdict: " + door_texts::wrong + "\n");
  EXPECT_EQ(verdicts, 3u) << run.said << run.complaints;
  EXPECT_NE(run.said.find("ended: The call has ended.\n"), std::string::npos) << run.said << run.complaints;
  EXPECT_NE(run.said.find("call-again: visible\n"), std::string::npos) << run.said;
  const fs::path screenshot = test_support::buildDirectory() / (name + "-first-question.png");
  // These eight bytes are the signature every PNG file starts with. An absent or empty file gives
  // a shorter string and fails the comparison too.
  EXPECT_EQ(fileText(screenshot).substr(0, 8), "\x89PNG\r\n\x1a\n") << "a screenshot of the first question at "
                                                                    << screenshot;
}

TEST(BrowserCaller, PlaysThreeQuestionsOnThePageFromTheDoor) {
  SKIP_WITHOUT("node");
  TempDir directory;
  door_e2e::prepareDirectory(directory.path());
  const uint16_t port = test_support::freePort();
  DoorProcess door(browserDoor(directory.path(), port));
  ASSERT_TRUE(door.started());
  ASSERT_TRUE(saysItWaits(door, port));
  // The build tree outlives a test run, so a screenshot left by an earlier one would otherwise
  // satisfy the check even if this browser took none.
  fs::remove(test_support::buildDirectory() / "browser-first-question.png");
  expectAWholeCall(browse("http://127.0.0.1:" + std::to_string(port) + "/", "browser"), "browser");
  EXPECT_EQ(door.waitForExit(), 0) << door.allErrors();
}

// The guide's nginx block, with the test's ports and a certificate of its own.
std::string guidesNginxBlock(uint16_t proxyPort, uint16_t doorPort, const fs::path& directory) {
  const std::string guide = fileText(test_support::sourceDirectory() / "docs" / "sysop.md");
  const size_t start = guide.find("```nginx\n");
  // The opening fence with its line break is 9 characters long, so the block starts at start + 9;
  // the line break before the closing fence is left out. If there was no opening fence, the check
  // below returns before this result is used.
  const size_t end = guide.find("\n```", start + 9);
  if (start == std::string::npos || end == std::string::npos) return {};
  std::string block = guide.substr(start + 9, end - start - 9);
  // Changes the first occurrence only, and reports whether there was one.
  const auto replace = [&](const std::string& from, const std::string& to) {
    const size_t at = block.find(from);
    if (at != std::string::npos) block.replace(at, from.size(), to);
    return at != std::string::npos;
  };
  // Each text must be found in the guide as written here. The first one missing stops the chain
  // and the function returns an empty string, so a guide edited without this test fails it,
  // instead of running nginx on the wrong port or certificate.
  const bool all = replace("listen 443 ssl;", "listen 127.0.0.1:" + std::to_string(proxyPort) + " ssl;") &&
                   replace("/etc/letsencrypt/live/bbs.example.org/fullchain.pem", (directory / "cert.pem").string()) &&
                   replace("/etc/letsencrypt/live/bbs.example.org/privkey.pem", (directory / "key.pem").string()) &&
                   replace("http://127.0.0.1:8023", "http://127.0.0.1:" + std::to_string(doorPort));
  return all ? block : std::string();
}

// nginx in the foreground with the guide's block in its http section, all of its
// files in `directory`.
std::string nginxConfiguration(const std::string& block, const fs::path& directory) {
  const std::string d = directory.string();
  // Started as root, nginx would hand its workers to an unprivileged user, who may have no access
  // to the test's directory. For anyone else the directive has no effect and is left out.
  std::string text = geteuid() == 0 ? "user root;\n" : "";
  // With "daemon off" nginx stays the process that the test started, so the pid signalled and the
  // exit code awaited at the end are its own.
  text += "daemon off;\nworker_processes 1;\npid " + d + "/nginx.pid;\nerror_log " + d + "/error.log;\n";
  text += "events {}\nhttp {\n  access_log off;\n";
  // nginx creates these directories when it starts, and its built-in places for them may not be
  // writable for an ordinary user.
  for (const char* temporary : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
    text += "  " + std::string(temporary) + "_temp_path " + d + "/" + temporary + ";\n";
  }
  return text + block + "\n}\n";
}

TEST(BrowserCaller, PlaysOverHttpsAndWssThroughTheGuidesNginx) {
  SKIP_WITHOUT("node", "nginx", "openssl");
  TempDir directory;
  door_e2e::prepareDirectory(directory.path());
  const fs::path proxy = directory.path() / "nginx";
  fs::create_directory(proxy);
  test_support::ProgramSetup certificate;
  // "-nodes" leaves the key without a passphrase, which nginx would otherwise need in order to
  // load it.
  certificate.arguments = {programOnPath("openssl"), "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                           "-days", "1", "-subj", "/CN=127.0.0.1", "-keyout", (proxy / "key.pem").string(),
                           "-out", (proxy / "cert.pem").string()};
  // openssl has to be finished here, because nginx reads both files as it starts.
  ASSERT_EQ(test_support::ProgramRun(certificate).waitForExit(), 0) << "a self-signed certificate";

  const uint16_t doorPort = test_support::freePort();
  const uint16_t proxyPort = test_support::freePort();
  const std::string block = guidesNginxBlock(proxyPort, doorPort, proxy);
  ASSERT_FALSE(block.empty()) << "the guide's nginx block, with listen, the certificate and proxy_pass as expected";
  std::ofstream(proxy / "nginx.conf") << nginxConfiguration(block, proxy);
  test_support::ProgramSetup nginx;
  nginx.arguments = {programOnPath("nginx"), "-p", proxy.string(), "-c", (proxy / "nginx.conf").string()};
  test_support::ProgramRun proxying(nginx);
  ASSERT_TRUE(proxying.started());
  // A bare connection that is closed without a request, so nginx has nothing to pass on to the
  // door, which is not running yet.
  const auto listening = [&] {
    const int probe = test_support::connectTo(proxyPort);
    if (probe >= 0) close(probe);
    return probe >= 0;
  };
  // A started process does not have its port open at once. This allows 100 tries with 50 ms
  // between them, about five seconds; if the port never opens, the assertion below shows nginx's
  // error log.
  for (int tries = 0; tries < 100 && !listening(); ++tries) usleep(50'000);
  ASSERT_TRUE(listening()) << fileText(proxy / "error.log");

  // The door can start after nginx, which connects to the proxy_pass address only when a request
  // comes in.
  DoorProcess door(browserDoor(directory.path(), doorPort));
  ASSERT_TRUE(door.started());
  ASSERT_TRUE(saysItWaits(door, doorPort));
  expectAWholeCall(browse("https://127.0.0.1:" + std::to_string(proxyPort) + "/", "browser-tls", true),
                   "browser-tls");
  EXPECT_EQ(door.waitForExit(), 0) << door.allErrors();
  // SIGQUIT is nginx's graceful shutdown: it finishes what it is serving and exits by itself,
  // which is why the exit code can be expected to be 0.
  kill(proxying.pid(), SIGQUIT);
  EXPECT_EQ(proxying.waitForExit(), 0);
}

}  // namespace
