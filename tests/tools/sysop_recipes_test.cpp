// The recipes of docs/sysop.md, run as a sysop would run them: each command is taken
// from the guide (and each unit file and inetd line from contrib/), with the guide's
// paths put in this test's places, and run with the installed programs. A caller
// plays on each: two nodes at once on a board's sockets, a board's redirected
// standard I/O, a modem's serial port (a pseudo-terminal here), two guests at once
// under the systemd units, and a guest under a real inetd.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>

#include "board_files.h"
#include "installed_tree.h"
#include "run_bridge.h"
#include "standalone_door.h"
#include "support/door_texts.h"
#include "support/loopback.h"
#include "support/program_run.h"
#include "support/temp_dir.h"
#include "support/websocket_client.h"

namespace {

using bridge_test::Process;
using bridge_test::readFile;
using bridge_test::RunSetup;
using bridge_test::writeFile;
namespace fs = std::filesystem;

using standalone_door::guestArrives;
using standalone_door::namePrompt;
using standalone_door::words;

fs::path sourceFile(const std::string& name) { return fs::path(tool_test::sourceDir()) / name; }

// The first fenced block after `marker` in `text`, without its fences.
std::string blockAfter(const std::string& text, const std::string& marker) {
  const std::size_t at = text.find(marker);
  if (at == std::string::npos) return {};
  const std::size_t fence = text.find("```", at);
  const std::size_t start = text.find('\n', fence);
  const std::size_t end = text.find("\n```", start);
  if (fence == std::string::npos || start == std::string::npos || end == std::string::npos) return {};
  return text.substr(start + 1, end - start - 1);
}

// The command of the guide's recipe `name`.
std::string recipe(const std::string& name) {
  return blockAfter(readFile(sourceFile("docs/sysop.md")), "<!-- recipe: " + name + " -->");
}

// `text` without its comment lines.
std::string withoutComments(const std::string& text) {
  std::istringstream lines(text);
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("#")) kept += line + "\n";
  }
  return kept;
}

std::string replaced(std::string text, std::string_view from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// A file of contrib/ as a hand install under /usr/local for the door directory
// /srv/quandrel makes it: a template (NAME.in) with its blanks filled in as the guide
// shows them.
std::string contribAsGuideShows(const std::string& name) {
  const fs::path plain = sourceFile("contrib/" + name);
  if (fs::exists(plain)) return readFile(plain);
  std::string text = readFile(sourceFile("contrib/" + name + ".in"));
  text = replaced(text, "@QUANDREL_BINDIR@", "/usr/local/bin");
  return replaced(text, "@QUANDREL_DOOR_DIR@", "/srv/quandrel");
}

// A file the install put under share/doc/quandrel.
fs::path installedDoc(const std::string& name) {
  return install_test::installedTree().prefix / "share" / "doc" / "quandrel" / name;
}

// An installed tree, a door directory with the installed questions, a board
// directory, and a TMPDIR of the test's own for the node directories.
class SysopRecipe : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(install_test::installedTree().ok) << install_test::installedTree().log;
    for (const fs::path& d : {doorDir(), boardDir() / "node1", boardDir() / "node2", temporary()}) {
      fs::create_directories(d);
    }
    fs::copy_file(install_test::installedTree().prefix / "share" / "quandrel" / "ZXQUANDR.DAT",
                  doorDir() / "ZXQUANDR.DAT");
  }
  fs::path doorDir() const { return top.path() / "srv-quandrel"; }
  fs::path boardDir() const { return top.path() / "srv-bbs"; }
  fs::path temporary() const { return top.path() / "tmp"; }

  // The guide's paths (and the door directory the installed units name) put in this
  // test's places.
  std::string localised(std::string text) const {
    text = replaced(text, "/usr/local", install_test::installedTree().prefix.string());
    text = replaced(text, QTEST_INSTALLED_DOOR_DIR, doorDir().string());
    text = replaced(text, "/srv/quandrel", doorDir().string());
    return replaced(text, "/srv/bbs", boardDir().string());
  }
  // A one-line command of the guide, run by the shell as a board's menu runs it.
  RunSetup shellRun(const std::string& command) const {
    RunSetup setup;
    setup.arguments = {"/bin/sh", "-c", "exec " + command};
    setup.environment = {{"QUANDREL_SCREEN", "none"}, {"TMPDIR", temporary().string()}};
    return setup;
  }
  std::vector<std::string> leftInTemporary() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(temporary())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir top;
};

// ------------------------------------------------------------------ DOOR32.SYS

TEST_F(SysopRecipe, ABoardPassingSocketHandlesInDoor32SysRunsTwoNodesAtOnce) {
  const std::string command = recipe("door32");
  ASSERT_NE(command.find("/srv/bbs/node1/DOOR32.SYS"), std::string::npos) << command;
  struct Node {
    int caller = -1;
    int board = -1;  // the board's own end of the caller's connection, kept throughout
    std::optional<Process> run;
    std::string seen;
  };
  Node nodes[2];
  const char* names[2] = {"Alice Able", "Bob Baker"};
  for (int i = 0; i < 2; ++i) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    const std::string node = "node" + std::to_string(i + 1);
    std::vector<std::string> lines = board_test::with(board_test::door32Lines(), 2, std::to_string(pair[1]));
    lines = board_test::with(lines, 7, names[i]);
    lines = board_test::with(lines, 11, std::to_string(i + 1));
    writeFile(boardDir() / node / "DOOR32.SYS", board_test::joined(lines));
    RunSetup setup = shellRun(localised(replaced(command, "/srv/bbs/node1/", "/srv/bbs/" + node + "/")));
    setup.inherited = {pair[1]};
    nodes[i].run.emplace(setup);
    nodes[i].board = pair[1];
    nodes[i].caller = pair[0];
  }
  for (Node& node : nodes) node.seen = bridge_test::readUntilText(node.caller, "[y/n]");
  // Both doors run now, each caller's drop file in a node directory of its own.
  const std::vector<std::string> nodeDirectories = leftInTemporary();
  ASSERT_EQ(nodeDirectories.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(nodeDirectories[i].rfind("quandrel-node" + std::to_string(i + 1) + "-", 0), 0u);
    const std::string dropFile = readFile(temporary() / nodeDirectories[i] / "ZXDOORS.DAT");
    EXPECT_EQ(dropFile.substr(0, dropFile.find("\r\n", 3)), std::to_string(i + 1) + "\r\n" + names[i]);
  }
  for (Node& node : nodes) {
    bridge_test::playAndQuit(node.caller, node.caller, node.seen);
    EXPECT_EQ(node.run->waitForExit(), 0) << node.run->errorText();
    // The caller is the board's again: the connection is open, and blocking as the
    // board handed it over.
    EXPECT_EQ(fcntl(node.board, F_GETFL) & O_NONBLOCK, 0);
    const std::string back = "Back at the board.\r\n";
    EXPECT_EQ(write(node.board, back.data(), back.size()), static_cast<ssize_t>(back.size()));
    EXPECT_NE(bridge_test::readUntilText(node.caller, back).find(back), std::string::npos);
    close(node.board);
    close(node.caller);
  }
  EXPECT_TRUE(leftInTemporary().empty());
}

// ------------------------------------------------------------------ standard I/O

TEST_F(SysopRecipe, ABoardRedirectingStandardInputAndOutput) {
  const std::string command = recipe("stdio");
  ASSERT_NE(command.find("--stdio"), std::string::npos) << command;
  writeFile(boardDir() / "node1" / "DOOR.SYS",
            board_test::joined(board_test::with(board_test::doorSys31Lines(), 1, "COM0:")));
  test_support::StdioCaller caller;
  ASSERT_TRUE(caller.made());
  RunSetup setup = shellRun(localised(command));
  Process run(setup, caller);
  const std::string got = bridge_test::playAndQuit(caller.fromProgram(), caller.toProgram());
  EXPECT_EQ(got.find('\xff'), std::string::npos) << "no telnet on a redirected line";
  EXPECT_EQ(run.waitForExit(), 0) << run.errorText();
}

// ------------------------------------------------------------------ serial port

TEST_F(SysopRecipe, AModemOnASerialPort) {
  const std::string command = recipe("serial");
  ASSERT_NE(command.find("COM1=/dev/ttyS0"), std::string::npos) << command;
  writeFile(boardDir() / "node1" / "DOOR.SYS", board_test::joined(board_test::doorSys31Lines()));
  int modem = -1;
  int device = -1;
  char deviceName[256] = {};
  ASSERT_EQ(openpty(&modem, &device, deviceName, nullptr, nullptr), 0);
  fcntl(modem, F_SETFD, FD_CLOEXEC);
  fcntl(device, F_SETFD, FD_CLOEXEC);
  Process run(shellRun(replaced(localised(command), "/dev/ttyS0", deviceName)));
  const std::string got = bridge_test::playAndQuit(modem, modem);
  EXPECT_NE(got.find(door_texts::thanks), std::string::npos);
  EXPECT_EQ(run.waitForExit(), 0) << run.errorText();
  close(device);
  close(modem);
}

// ------------------------------------------------------------------ systemd

// The two unit files as installed (naming the installed programs), with the door
// directory put in this test's place, in a directory of their own.
class SystemdRecipe : public SysopRecipe {
 protected:
  void SetUp() override {
    SysopRecipe::SetUp();
    activate = bridge_test::programOnPath("systemd-socket-activate");
    if (activate.empty()) {
      GTEST_SKIP() << "SKIPPED LOUDLY: systemd-socket-activate is not installed (scripts/deps installs systemd)";
    }
    fs::create_directory(units());
    for (const char* unit : {"quandrel.socket", "quandrel@.service"}) {
      writeFile(units() / unit, localised(readFile(installedDoc("systemd/") / unit)));
    }
  }
  fs::path units() const { return top.path() / "units"; }
  std::string setting(const char* unit, const std::string& key) const {
    return standalone_door::unitSetting(units() / unit, key);
  }

  std::string activate;
};

TEST_F(SystemdRecipe, TheUnitFilesAreTheGuidesAndSystemdAcceptsThemAsInstalled) {
  const std::string guide = readFile(sourceFile("docs/sysop.md"));
  for (const char* unit : {"quandrel.socket", "quandrel@.service"}) {
    EXPECT_EQ(blockAfter(guide, std::string("`") + unit + "`:") + "\n",
              withoutComments(contribAsGuideShows(std::string("systemd/") + unit)))
        << "the guide shows " << unit << " as contrib/systemd holds it";
  }
  const std::string installed = readFile(installedDoc("systemd/quandrel@.service"));
  EXPECT_NE(installed.find("ExecStart=" + install_test::installedTree().program("quandrel-run") + " "),
            std::string::npos)
      << "the installed service names the installed program:\n" << installed;
  // As installed, in the installed directory: systemd checks the program is there.
  const std::string analyze = bridge_test::programOnPath("systemd-analyze");
  ASSERT_FALSE(analyze.empty()) << "systemd-analyze comes with systemd-socket-activate";
  RunSetup verify;
  verify.arguments = {"/bin/sh", "-c", "cd \"$0\" && exec \"$1\" verify ./quandrel.socket ./quandrel@.service 2>&1",
                      installedDoc("systemd").string(), analyze};
  Process verifying(verify);
  EXPECT_EQ(verifying.waitForExit(), 0);
  EXPECT_EQ(verifying.outputText(), "");
}

TEST_F(SystemdRecipe, TheServiceServesTwoGuestsAtOnceAsTheSocketUnitAccepts) {
  ASSERT_EQ(setting("quandrel.socket", "Accept"), "yes");
  ASSERT_EQ(setting("quandrel@.service", "StandardInput"), "socket");
  ASSERT_EQ(setting("quandrel@.service", "StandardOutput"), "socket");
  const uint16_t port = test_support::freePort();
  RunSetup setup;
  // systemd-socket-activate gives the service a fresh environment: -E passes TMPDIR.
  setup.arguments = {activate, "--inetd", "-a", "-l", "127.0.0.1:" + std::to_string(port),
                     "-E", "TMPDIR=" + temporary().string()};
  for (const std::string& word : words(setting("quandrel@.service", "ExecStart"))) setup.arguments.push_back(word);
  Process listener(setup);
  ASSERT_NE(bridge_test::readUntilText(listener.errors(), "Listening on").find("Listening on"), std::string::npos);

  const int first = guestArrives(port, "First Guest");
  const int second = guestArrives(port, "Second Guest");
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  const std::string firstSeen = bridge_test::readUntilText(first, "[y/n]");
  const std::string secondSeen = bridge_test::readUntilText(second, "[y/n]");
  EXPECT_EQ(leftInTemporary().size(), 2u) << "two nodes at once";
  bridge_test::playAndQuit(first, first, firstSeen);
  bridge_test::playAndQuit(second, second, secondSeen);
  close(first);
  close(second);
  const auto gone = [&](const std::string&) { return leftInTemporary().empty(); };
  bridge_test::readUntil(listener.errors(), gone);
  EXPECT_TRUE(gone("")) << "both node directories are removed after the games";
}

TEST_F(SystemdRecipe, TheTryLineServesAGuest) {
  std::string command = recipe("systemd-try");
  ASSERT_NE(command.find(" -l 2323 "), std::string::npos) << command;
  const uint16_t port = test_support::freePort();
  command = replaced(localised(command), " -l 2323 ", " -l 127.0.0.1:" + std::to_string(port) + " ");
  RunSetup setup = shellRun(command);
  Process listener(setup);
  ASSERT_NE(bridge_test::readUntilText(listener.errors(), "Listening on").find("Listening on"), std::string::npos);
  const int caller = guestArrives(port, "Tester");
  ASSERT_GE(caller, 0);
  bridge_test::playAndQuit(caller, caller);
  close(caller);
}

// ------------------------------------------------------------------ inetd

TEST_F(SysopRecipe, AGuestUnderInetd) {
  const std::string inetd = "/usr/sbin/inetd";
  if (access(inetd.c_str(), X_OK) != 0) {
    GTEST_SKIP() << "SKIPPED LOUDLY: " << inetd << " is not installed (scripts/deps installs openbsd-inetd)";
  }
  EXPECT_EQ(blockAfter(readFile(sourceFile("docs/sysop.md")), "installed as `/usr/local/share/doc/quandrel/inetd") +
                "\n",
            withoutComments(contribAsGuideShows("inetd/quandrel.conf")))
      << "the guide shows the line contrib/inetd holds";
  const std::string line = withoutComments(readFile(installedDoc("inetd/quandrel.conf")));
  EXPECT_NE(line.find(install_test::installedTree().program("quandrel-run")), std::string::npos)
      << "the installed line names the installed program: " << line;
  // The service on a free port of 127.0.0.1, run as whoever runs the test: inetd in
  // the foreground needs no privilege for that.
  std::vector<std::string> fields = words(localised(line));
  ASSERT_GE(fields.size(), 7u) << line;
  EXPECT_EQ(fields[0], "2323");
  EXPECT_EQ(fields[3], "nowait");
  const uint16_t port = test_support::freePort();
  fields[0] = "127.0.0.1:" + std::to_string(port);
  fields[4] = getpwuid(geteuid())->pw_name;
  std::string configuration;
  for (const std::string& field : fields) configuration += field + " ";
  writeFile(top.path() / "inetd.conf", configuration + "\n");

  RunSetup setup;
  setup.arguments = {inetd, "-d", "-i", (top.path() / "inetd.conf").string()};
  setup.environment = {{"TMPDIR", temporary().string()}};
  Process listener(setup);
  ASSERT_NE(bridge_test::readUntilText(listener.errors(), "ADD:").find("ADD:"), std::string::npos);
  const int caller = test_support::connectTo(port);
  ASSERT_GE(caller, 0);
  const std::string greeting = bridge_test::readUntilText(caller, namePrompt);
  ASSERT_NE(greeting.find(namePrompt), std::string::npos) << greeting;
  ASSERT_EQ(send(caller, "Tester\r\n", 8, MSG_NOSIGNAL), 8);
  const std::string game = bridge_test::playAndQuit(caller, caller);
  close(caller);
  EXPECT_TRUE(fs::exists(doorDir() / "ZXQUANDR.TOP")) << "the door ran in its directory";
  // inetd gives the caller's socket as standard error too: the door's lines for the
  // sysop's log must not reach the caller.
  EXPECT_EQ((greeting + game).find("quandrel"), std::string::npos) << greeting + game;
}

// ------------------------------------------------------------------ browsers

TEST_F(SystemdRecipe, TheWebUnitsAreTheGuidesAndSystemdAcceptsThem) {
  const std::string guide = readFile(sourceFile("docs/sysop.md"));
  for (const char* unit : {"quandrel-web.socket", "quandrel-web@.service"}) {
    EXPECT_EQ(blockAfter(guide, std::string("`") + unit + "`:") + "\n",
              withoutComments(contribAsGuideShows(std::string("systemd/") + unit)))
        << "the guide shows " << unit << " as contrib/systemd holds it";
    writeFile(units() / unit, localised(readFile(installedDoc("systemd/") / unit)));
  }
  EXPECT_EQ(blockAfter(guide, "installed as `/usr/local/share/doc/quandrel/inetd/quandrel-web.conf`") + "\n",
            withoutComments(contribAsGuideShows("inetd/quandrel-web.conf")));
  EXPECT_NE(readFile(installedDoc("inetd/quandrel-web.conf")).find(install_test::installedTree().program("quandrel-run")),
            std::string::npos)
      << "the installed line names the installed program";
  EXPECT_NE(setting("quandrel-web@.service", "ExecStart").find(" --ask-name --websocket "), std::string::npos);
  RunSetup verify;
  verify.arguments = {"/bin/sh", "-c",
                      "cd \"$0\" && exec \"$1\" verify ./quandrel-web.socket ./quandrel-web@.service 2>&1",
                      units().string(), bridge_test::programOnPath("systemd-analyze")};
  Process verifying(verify);
  EXPECT_EQ(verifying.waitForExit(), 0);
  EXPECT_EQ(verifying.outputText(), "");
}

// The web try line serves the page to one connection and a guest's game to the next,
// played by a scripted WebSocket client.
TEST_F(SystemdRecipe, TheWebTryLineServesThePageThenABrowsersGuest) {
  std::string command = recipe("systemd-web-try");
  ASSERT_NE(command.find(" -l 8023 "), std::string::npos) << command;
  const uint16_t port = test_support::freePort();
  const std::string address = "127.0.0.1:" + std::to_string(port);
  command = replaced(localised(command), " -l 8023 ", " -l " + address + " ");
  Process listener(shellRun(command));
  ASSERT_NE(bridge_test::readUntilText(listener.errors(), "Listening on").find("Listening on"), std::string::npos);

  const int page = test_support::connectTo(port);
  ASSERT_GE(page, 0);
  const std::string get = "GET / HTTP/1.1\r\nHost: " + address + "\r\n\r\n";
  send(page, get.data(), get.size(), MSG_NOSIGNAL);
  const std::string answer = bridge_test::readUntil(page, [](const std::string&) { return false; });
  EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer.substr(0, 300);
  EXPECT_NE(answer.find("<title>Quandrel</title>"), std::string::npos);
  close(page);

  const int caller = test_support::connectTo(port);
  ASSERT_GE(caller, 0);
  const std::string upgrade = test_support::upgradeRequest(address, "Origin: http://" + address + "\r\n");
  send(caller, upgrade.data(), upgrade.size(), MSG_NOSIGNAL);
  test_support::WebSocketReader client;
  client.fd = caller;
  ASSERT_EQ(test_support::readResponseHead(caller, client.unparsed).rfind("HTTP/1.1 101", 0), 0u);
  EXPECT_NE(client.payloadUntil(namePrompt).find(namePrompt), std::string::npos);
  const auto type = [&](const std::string& keys) {
    const std::string frame = test_support::clientFrame(test_support::wsText, keys);
    send(caller, frame.data(), frame.size(), MSG_NOSIGNAL);
  };
  type("Web Guest\r");
  EXPECT_NE(client.payloadUntil(door_texts::colourQuestion).find("Web Guest"), std::string::npos) << "echoed as typed";
  type("n");
  EXPECT_NE(client.payloadUntil(door_texts::answerPrompt).find(door_texts::answerPrompt), std::string::npos);
  type("q");
  EXPECT_TRUE(client.untilClosed());
  EXPECT_NE(test_support::payloadOf(client.frames).find(door_texts::thanks), std::string::npos);
  EXPECT_EQ(test_support::closeStatusOf(client.frames), 1000);
  close(caller);
  EXPECT_TRUE(fs::exists(doorDir() / "ZXQUANDR.TOP")) << "the door ran in its directory";
}

}  // namespace
