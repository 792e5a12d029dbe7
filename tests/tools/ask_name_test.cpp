// quandrel-run --ask-name: a guest on the telnet socket on standard input, as inetd
// or systemd socket activation hands one over, named by what they type; and a whole
// game under systemd-socket-activate.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <filesystem>

#include "run_bridge.h"
#include "support/loopback.h"
#include "support/telnet_bytes.h"
#include "support/named_cases.h"
#include "support/temp_dir.h"
#include "support/websocket_client.h"

namespace {

using bridge_test::Process;
using bridge_test::readFile;
using bridge_test::RunSetup;
using test_support::PrintTo;
namespace fs = std::filesystem;

// The tests that type a name first read up to this text, so it has to match the program's prompt
// byte for byte.
constexpr std::string_view namePrompt = "Your name (1 to 30 characters): ";

// A socket pair plays the guest's connection: pair[0] is the caller's end, pair[1] goes to
// quandrel-run. A fake door replaces the game, and the tests judge a run by its exit code, the
// bytes on the caller's end and the files in report().
class AskName : public testing::Test {
 protected:
  void SetUp() override {
    // Close-on-exec keeps a stray copy of pair[0] out of the started program. With one there,
    // closing the caller's end in a test would not look like a hang-up.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    fs::create_directory(report());
    fakeDoor = bridge_test::writeFakeDoor(top.path());
  }
  void TearDown() override {
    for (int fd : pair) {
      // -1 marks an end that start() or the test has already closed; closing the old number again
      // could hit a descriptor that has since reused it.
      if (fd >= 0) close(fd);
    }
  }
  fs::path report() const { return top.path() / "report"; }

  // quandrel-run --ask-name with the guest's socket on its standard input and output.
  RunSetup guestRun(const std::vector<std::string>& options) const {
    RunSetup setup;
    setup.arguments = {bridge_test::quandrelRun(), "--ask-name", "--door", fakeDoor.string(), "--door-dir",
                       top.path().string()};
    // The options go last, so a "--" among them can part quandrel-run's own options from the
    // door's arguments.
    setup.arguments.insert(setup.arguments.end(), options.begin(), options.end());
    // QUANDREL_SCREEN is set to tty so that a test can see the run replace it with none for the
    // door.
    setup.environment = {{"FAKE_REPORT", report().string()}, {"FAKE_ACTION", "exit 0"}, {"QUANDREL_SCREEN", "tty"}};
    setup.input = pair[1];
    setup.output = pair[1];
    return setup;
  }
  // Starts the run and hands the socket over: the caller keeps only their end.
  void start(std::optional<Process>& run, const RunSetup& setup) {
    run.emplace(setup);
    // Only after the program has started may this copy go, and it must go: while the test holds
    // pair[1] open, a read on the caller's end never sees the end of the connection.
    close(pair[1]);
    pair[1] = -1;
  }
  int caller() const { return pair[0]; }
  void type(std::string_view keys) const {
    // MSG_NOSIGNAL turns a send to a program that has already gone into a failed assertion instead
    // of a SIGPIPE that kills the test process. The assertion leaves only this helper; the test
    // goes on.
    ASSERT_EQ(send(caller(), keys.data(), keys.size(), MSG_NOSIGNAL), static_cast<ssize_t>(keys.size()));
  }

  TempDir top;
  int pair[2] = {-1, -1};
  fs::path fakeDoor;
};

TEST_F(AskName, PlaysTheGuestUnderTheNameTheyTyped) {
  std::optional<Process> run;
  start(run, guestRun({"--level", "25", "--minutes", "15", "--", "/D20"}));
  // This takes the offers and the prompt off the socket, which leaves just the echo for the
  // comparison at the end of the test.
  const std::string greeting = bridge_test::readUntilText(caller(), namePrompt);
  EXPECT_EQ(greeting.rfind(telnet_bytes::characterMode, 0), 0u) << greeting;
  EXPECT_NE(greeting.find(namePrompt), std::string::npos) << greeting;
  // A telnet command in the middle is no part of the name; CR NUL is Enter.
  type("Guest Tx\x7f" "es\xff\xfb\x18ter");
  // The explicit length keeps the NUL, which a plain literal would lose.
  type(std::string("\r\0", 2));
  EXPECT_EQ(run->waitForExit(), 0) << run->errorText();
  const std::string dropFile = readFile(report() / "dropfile");
  EXPECT_EQ(dropFile,
            "0\r\nGuest Tester\r\n\r\n\r\n38400\r\n1\r\n0\r\n0\r\n\r\nFALSE\r\n25\r\n0\r\n0\r\n15\r\n0\r\n0\r\n"
            "FALSE\r\nFALSE\r\nTRUE\r\n38400\r\n");
  const std::string environment = readFile(report() / "env");
  EXPECT_NE(environment.find("QUANDREL_COM1=fd:0,telnet\n"), std::string::npos) << environment;
  EXPECT_NE(environment.find("QUANDREL_SCREEN=none\n"), std::string::npos) << "the socket is standard output too";
  EXPECT_EQ(readFile(report() / "args"), "/D20\n");
  // The echo of what was typed, with the refusal of the terminal-type offer (IAC DONT
  // TTYPE) where the offer came.
  EXPECT_EQ(bridge_test::readUntil(caller(), [](const std::string&) { return false; }),
            "Guest Tx\b \bes\xff\xfe\x18ter\r\n");
}

TEST_F(AskName, ACallerWhoHangsUpBeforeANameEndsTheRunWithZero) {
  std::optional<Process> run;
  start(run, guestRun({}));
  bridge_test::readUntilText(caller(), namePrompt);
  type("Jan");
  // With pair[1] closed by start(), this was the last open descriptor the test had, so the program
  // now reads the end of the connection with "Jan" typed but no Enter.
  close(pair[0]);
  pair[0] = -1;
  EXPECT_EQ(run->waitForExit(), 0) << run->errorText();
  EXPECT_FALSE(fs::exists(report() / "cwd")) << "no door without a name";
}

TEST_F(AskName, CtrlCAtTheNameEndsTheRunWithZero) {
  std::optional<Process> run;
  start(run, guestRun({}));
  bridge_test::readUntilText(caller(), namePrompt);
  // A socket has no terminal driver to turn 0x03 into a signal, so the program must act on the
  // byte itself. The caller's end stays open here, so the hang-up path cannot be what ends the
  // run.
  type("Jan\x03");
  EXPECT_EQ(run->waitForExit(), 0) << run->errorText();
  EXPECT_FALSE(fs::exists(report() / "cwd"));
}

TEST_F(AskName, WantsASocketOnStandardInput) {
  RunSetup setup = guestRun({});
  // start() is not used because the socket is not handed over; TearDown closes both ends.
  setup.input = -1;  // /dev/null
  Process run(setup);
  EXPECT_EQ(run.waitForExit(), 2);
  EXPECT_EQ(run.errorText(),
            "quandrel-run: --ask-name: expected a socket on standard input (inetd, or systemd socket activation with "
            "Accept=yes)\n");
}

// ------------------------------------------------------------------ a browser's guest

TEST_F(AskName, ABrowsersGuestIsNamedOnTheWebSocketAndTheDoorTakesItOver) {
  std::optional<Process> run;
  start(run, guestRun({"--websocket"}));
  // The browser speaks first, before any prompt. Its Origin has the same host and port as Host,
  // which is enough without an --origin option.
  type(test_support::upgradeRequest("door.example:8023", "Origin: http://door.example:8023\r\n"));
  test_support::WebSocketReader browser;
  browser.fd = caller();
  // Frames that arrive in the same read as the response head are kept in browser.unparsed, so a
  // prompt sent right behind it is not lost.
  ASSERT_EQ(test_support::readResponseHead(caller(), browser.unparsed).rfind("HTTP/1.1 101 ", 0), 0u);
  EXPECT_NE(browser.payloadUntil(namePrompt).find(namePrompt), std::string::npos);
  // The name is split over a text and a binary frame: "Web" and " Guest" join into one name, and
  // the CR is Enter.
  type(test_support::clientFrame(test_support::wsText, "Web"));
  type(test_support::clientFrame(test_support::wsBinary, " Guest\r"));
  EXPECT_EQ(run->waitForExit(), 0) << run->errorText();
  EXPECT_NE(readFile(report() / "dropfile").find("\r\nWeb Guest\r\n"), std::string::npos);
  const std::string environment = readFile(report() / "env");
  EXPECT_NE(environment.find("QUANDREL_COM1=fd:0,websocket=open,charset=utf8\n"), std::string::npos) << environment;
  EXPECT_NE(browser.payloadUntil("Web Guest\r\n").find("Web Guest\r\n"), std::string::npos) << "echoed in frames";
  // The run has already exited here, so a close frame sent on its way out would be among the
  // frames or still unread behind the echo.
  EXPECT_EQ(test_support::closeStatusOf(browser.frames), -1) << "the WebSocket stays open for the door";
}

struct BrowserRequestCase {
  const char* name;
  std::string request;
  std::vector<std::string> options;
  std::string statusLine;
  // Looked for as a part of the error text right after "quandrel-run: ", so the beginning of the
  // message is enough.
  std::string logged;  // what quandrel-run tells the sysop's log
};

// WithParamInterface adds only the parameter; AskName already brings testing::Test, and
// TestWithParam would bring it a second time.
class BrowserRequest : public AskName, public testing::WithParamInterface<BrowserRequestCase> {};

TEST_P(BrowserRequest, IsAnsweredAndStartsNoDoor) {
  const BrowserRequestCase& c = GetParam();
  std::vector<std::string> options = {"--websocket"};
  options.insert(options.end(), c.options.begin(), c.options.end());
  std::optional<Process> run;
  start(run, guestRun(options));
  type(c.request);
  // The condition never holds, so this reads until the connection closes: the answer must be
  // followed by its end.
  const std::string answer = bridge_test::readUntil(caller(), [](const std::string&) { return false; });
  EXPECT_EQ(answer.substr(0, answer.find("\r\n")), c.statusLine);
  // A refused request also ends with 0, like a page that was served.
  EXPECT_EQ(run->waitForExit(), 0);
  EXPECT_NE(run->errorText().find("quandrel-run: " + c.logged), std::string::npos) << run->errorText();
  EXPECT_FALSE(fs::exists(report() / "cwd")) << "no door";
}

// AnOriginNotListed has an Origin that matches its Host and is still refused: once --origin names
// a page, matching the Host no longer suffices.
INSTANTIATE_TEST_SUITE_P(
    Table, BrowserRequest,
    testing::Values(
        BrowserRequestCase{"ThePage", "GET / HTTP/1.1\r\nHost: door.example\r\n\r\n", {}, "HTTP/1.1 200 OK",
                           "sent the page / to a browser"},
        BrowserRequestCase{"AnOriginNotLetIn",
                           test_support::upgradeRequest("door.example", "Origin: https://elsewhere.example\r\n"), {},
                           "HTTP/1.1 403 Forbidden", "403 Forbidden: the page at https://elsewhere.example"},
        BrowserRequestCase{"AnOriginNotListed",
                           test_support::upgradeRequest("door.example", "Origin: http://door.example\r\n"),
                           {"--origin", "https://bbs.example"}, "HTTP/1.1 403 Forbidden", "403 Forbidden"},
        BrowserRequestCase{"NoWebSocketVersion13",
                           "GET / HTTP/1.1\r\nHost: h\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 7\r\n\r\n",
                           {}, "HTTP/1.1 426 Upgrade Required", "426 Upgrade Required"}),
    test_support::caseName);

// ------------------------------------------------------------------ socket activation

TEST(AskNameActivated, AGuestPlaysAGameUnderSystemdSocketActivation) {
  const std::string activate = bridge_test::programOnPath("systemd-socket-activate");
  if (activate.empty()) GTEST_SKIP() << "systemd-socket-activate is not installed (Debian package systemd)";
  TempDir door;
  const fs::path questions = fs::path(tool_test::binaryDir()) / "data" / "ZXQUANDR.DAT";
  ASSERT_TRUE(fs::exists(questions)) << questions;
  // The game writes files into its directory, so it gets a copy of the data in a temporary one.
  fs::copy_file(questions, door.file("ZXQUANDR.DAT"));

  const uint16_t port = test_support::freePort();
  const std::string address = "127.0.0.1:" + std::to_string(port);
  RunSetup setup;
  // systemd-socket-activate gives the program a fresh environment: -E passes TMPDIR.
  fs::create_directory(door.file("tmp"));
  // With -a the listener accepts each connection itself and starts a program for it; --inetd puts
  // that connection on standard input and output. No --door is given, so the real game runs.
  setup.arguments = {activate, "--inetd", "-a", "-l", address, "-E", "TMPDIR=" + door.file("tmp").string(),
                     bridge_test::quandrelRun(), "--ask-name", "--door-dir", door.path().string()};
  Process listener(setup);
  // Connecting before the listener reports its socket could be refused.
  const std::string listening = bridge_test::readUntilText(listener.errors(), "Listening on");
  ASSERT_NE(listening.find("Listening on " + address), std::string::npos) << listening;

  const int caller = test_support::connectTo(port);
  ASSERT_GE(caller, 0);
  const std::string greeting = bridge_test::readUntilText(caller, namePrompt);
  ASSERT_NE(greeting.find(namePrompt), std::string::npos) << greeting;
  ASSERT_EQ(send(caller, "Tester\r\n", 8, MSG_NOSIGNAL), 8);
  const std::string seen = bridge_test::readUntilText(caller, "[y/n]");
  // This has to be checked while the game waits at its question, since the node directory is gone
  // after the game.
  EXPECT_FALSE(fs::is_empty(door.file("tmp"))) << "the guest's drop file is in a node directory of its own";
  bridge_test::playAndQuit(caller, caller, seen);
  close(caller);
  EXPECT_TRUE(fs::exists(door.file("ZXQUANDR.TOP"))) << "the door ran in its directory";
  EXPECT_FALSE(fs::exists(door.file("ZXDOORS.DAT"))) << "the guest's drop file is the node's";
  // Ignores the text and looks at the directory, so the read below becomes a wait. The listener
  // started the guest's run, so the test has no Process of its own to wait for.
  const auto nodeLeft = [&](const std::string&) { return fs::is_empty(door.file("tmp")); };
  bridge_test::readUntil(listener.errors(), nodeLeft);
  // Asked again because the read can also end without the condition being met.
  EXPECT_TRUE(nodeLeft("")) << "the guest's node directory is removed after the game";
}

}  // namespace
