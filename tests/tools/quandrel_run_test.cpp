// quandrel-run run as a board runs it: what the door is given (directory, arguments,
// line, node directory, drop file), its exit code and signals, the refusals, and
// whole games with the real door for a telnet socket and for standard I/O.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "board_files.h"
#include "run_bridge.h"
#include "support/door_texts.h"
#include "support/named_cases.h"
#include "support/program_run.h"
#include "support/telnet_bytes.h"
#include "support/temp_dir.h"

namespace {

using test_support::PrintTo;

using bridge_test::Process;
using bridge_test::readFile;
using bridge_test::RunSetup;
using bridge_test::writeFile;
namespace fs = std::filesystem;

// A door directory, a stand-in door and the board's node directory, in one
// temporary directory that also serves as TMPDIR, so that what a run leaves is seen.
class QuandrelRun : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(bridge_test::quandrelRun())) << bridge_test::quandrelRun() << " has not been built";
    for (const fs::path& d : {doorDir(), boardDir(), report(), temporary()}) fs::create_directory(d);
    fakeDoor = bridge_test::writeFakeDoor(top.path());
  }
  fs::path doorDir() const { return top.path() / "door"; }
  fs::path boardDir() const { return top.path() / "node1"; }
  fs::path report() const { return top.path() / "report"; }
  fs::path temporary() const { return top.path() / "tmp"; }

  // quandrel-run with `options` and the board file, and the stand-in door doing
  // `action`.
  RunSetup fakeRun(const std::vector<std::string>& options, const std::string& dropFile,
                const std::string& action = "exit 0") const {
    // The order matters: the bridge's own options come first, then the drop file, and whatever a
    // test appends after that belongs to the door.
    RunSetup setup;
    setup.arguments = {bridge_test::quandrelRun(), "--door", fakeDoor.string(), "--door-dir", doorDir().string()};
    setup.arguments.insert(setup.arguments.end(), options.begin(), options.end());
    setup.arguments.push_back(dropFile);
    setup.environment = {{"FAKE_REPORT", report().string()},
                         {"FAKE_ACTION", action},
                         {"TMPDIR", temporary().string()},
                         {"QUANDREL_COM2", "tcp-listen:127.0.0.1:1"},
                         {"QUANDREL_NODE_DIR", "/nowhere"}};
    return setup;
  }
  // Writes the lines as the board's drop file and returns its path, ready to be handed to
  // fakeRun() or gameRun().
  std::string boardFile(const std::string& name, const std::vector<std::string>& lines) const {
    writeFile(boardDir() / name, board_test::joined(lines));
    return (boardDir() / name).string();
  }
  bool doorStarted() const { return fs::exists(report() / "cwd"); }
  // Names what is in TMPDIR at this moment: the live node directories during a run, and nothing
  // once the bridge has cleaned up. The order is whatever the file system gives.
  std::vector<std::string> leftInTemporary() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(temporary())) names.push_back(entry.path().filename());
    return names;
  }

  TempDir top;
  fs::path fakeDoor;
};

TEST_F(QuandrelRun, StartsTheDoorInItsDirectoryWithItsArgumentsAndTheCallersDropFile) {
  Process run(fakeRun({}, boardFile("DOOR32.SYS", board_test::with(board_test::door32Lines(), 1, "0"))));
  ASSERT_EQ(run.waitForExit(), 0) << run.errorText();
  EXPECT_EQ(readFile(report() / "cwd"), doorDir().string() + "\n");
  // The bridge translates the board's file into the door's own format. JaneQ, 30 and 45 are the
  // name, level and minutes that the --check test below finds in the bridge's message.
  EXPECT_EQ(readFile(report() / "dropfile"),
            "3\r\nJaneQ\r\n\r\n\r\n0\r\n0\r\n0\r\n0\r\n\r\nTRUE\r\n30\r\n0\r\n0\r\n45\r\n0\r\n0\r\n"
            "FALSE\r\nFALSE\r\nFALSE\r\n0\r\n");
  const std::string environment = readFile(report() / "env");
  // The search covers COM1 to COM4 at once, so it also catches the COM2 setting that fakeRun() put
  // into the environment.
  EXPECT_EQ(environment.find("QUANDREL_COM"), std::string::npos) << "a local caller has no line: " << environment;
  // Only the start of the name is compared: the board's node number 3 is part of it, and what
  // follows the last hyphen differs between runs.
  EXPECT_NE(environment.find("QUANDREL_NODE_DIR=" + temporary().string() + "/quandrel-node3-"), std::string::npos)
      << environment;
  EXPECT_TRUE(leftInTemporary().empty()) << "the private node directory is removed after the run";
  EXPECT_EQ(readFile(report() / "node"), "3\n") << "the call log names the board's node";
}

TEST_F(QuandrelRun, SetsNoNodeWhenTheFileGivesNone) {
  RunSetup setup = fakeRun({}, boardFile("DOOR32.SYS", board_test::with(
                                                           board_test::with(board_test::door32Lines(), 1, "0"), 11, "")));
  // Passing this on would make the door log the call under node 99, so a file without a node must
  // clear the setting and not merely leave it alone.
  setup.environment.emplace_back("QUANDREL_NODE", "99");  // the sysop's own, for another run
  Process run(setup);
  ASSERT_EQ(run.waitForExit(), 0) << run.errorText();
  EXPECT_EQ(readFile(report() / "node"), "unset\n");
}

TEST_F(QuandrelRun, ACheckRunsTheDoorsCheckOnTheDropFileWrittenForIt) {
  RunSetup setup = fakeRun({"--check"}, boardFile("DOOR32.SYS", board_test::with(board_test::door32Lines(), 1, "0")));
  // Added after the drop file, so it is an argument for the door. The door should see the bridge's
  // --check first and then /L.
  setup.arguments.push_back("/L");
  Process run(setup);
  EXPECT_EQ(run.waitForExit(), 0) << run.errorText();
  EXPECT_EQ(readFile(report() / "args"), "--check\n/L\n");
  // Ten characters cover the first two lines: "3" and "JaneQ" with a CR and LF after each, 1 + 2 +
  // 5 + 2.
  EXPECT_EQ(readFile(report() / "dropfile").substr(0, 10), "3\r\nJaneQ\r\n") << "the door checks the caller's file";
  const std::string told = "quandrel-run: " + (boardDir() / "DOOR32.SYS").string() +
                           ": a DOOR32.SYS: \"JaneQ\", node 3, level 30, 45 minutes left";
  EXPECT_NE(run.errorText().find(told), std::string::npos) << run.errorText();
  EXPECT_TRUE(leftInTemporary().empty());
}

struct CheckCase {
  const char* name;
  std::vector<std::string> lines;
  const char* action;
  int exitCode;
};

class QuandrelRunCheck : public QuandrelRun, public testing::WithParamInterface<CheckCase> {};

// A check has two answers, so other codes are folded into 1: the door's exit 2 comes back as 1
// here, while an ordinary run returns it as 2.
TEST_P(QuandrelRunCheck, SaysZeroOrOne) {
  Process run(fakeRun({"--check"}, boardFile("DOOR32.SYS", GetParam().lines), GetParam().action));
  EXPECT_EQ(run.waitForExit(), GetParam().exitCode) << run.errorText();
}

// In the last row the door would say 0, so the expected 1 can come only from the bridge refusing
// handle 200. Without --check the same refusal ends with 2.
const CheckCase checkCases[] = {
    {"DoorSaysItCanPlay", board_test::with(board_test::door32Lines(), 1, "0"), "exit 0", 0},
    {"DoorSaysItCannot", board_test::with(board_test::door32Lines(), 1, "0"), "exit 1", 1},
    {"DoorRefusesASetting", board_test::with(board_test::door32Lines(), 1, "0"), "exit 2", 1},
    {"DropFileRefused", board_test::with(board_test::door32Lines(), 2, "200"), "exit 0", 1},
};

INSTANTIATE_TEST_SUITE_P(Codes, QuandrelRunCheck, testing::ValuesIn(checkCases), test_support::caseName);

TEST_F(QuandrelRun, PassesTheDoorsArgumentsAsTheyAre) {
  RunSetup setup = fakeRun({}, boardFile("DOOR32.SYS", board_test::with(board_test::door32Lines(), 1, "0")));
  // The last argument is spelled like an option of the bridge. Standing after the drop file it
  // must reach the door unread, and so must the backslashes.
  setup.arguments.insert(setup.arguments.end(), {"/D15", "/P", "C:\\BBS\\BULL1", "--stdio"});
  Process run(setup);
  EXPECT_EQ(run.waitForExit(), 0) << run.errorText();
  EXPECT_EQ(readFile(report() / "args"), "/D15\n/P\nC:\\BBS\\BULL1\n--stdio\n");
  // The caller is local, so a COM1 line could appear here only if the bridge had taken the door's
  // --stdio for its own.
  EXPECT_EQ(readFile(report() / "env").find("QUANDREL_COM1"), std::string::npos) << "the door's --stdio is no option";
}

struct LineCase {
  const char* name;
  const char* fileName;
  std::vector<std::string> lines;
  std::vector<std::string> options;
  // Compared with the whole list of lines, so an empty string means that the door must see no line
  // at all.
  std::string line;  // the QUANDREL_COM lines the door sees; HANDLE: the socket's handle
};

// `text` with HANDLE replaced by the number.
std::string withHandle(std::string text, int handle) {
  // Replaces the first HANDLE only, which is enough for one per line; text without it comes back
  // unchanged. With handle 7, "fd:HANDLE,telnet" becomes "fd:7,telnet".
  const std::size_t at = text.find("HANDLE");
  if (at != std::string::npos) text.replace(at, 6, std::to_string(handle));
  return text;
}

class QuandrelRunLine : public QuandrelRun, public testing::WithParamInterface<LineCase> {};

TEST_P(QuandrelRunLine, WiresTheCallersLineToCom1Alone) {
  const LineCase& row = GetParam();
  int pair[2];
  // Both ends are made close-on-exec, so the child gets just the one listed in `inherited`, under
  // the same number that is written into the drop file.
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  std::vector<std::string> lines = row.lines;
  // The socket's number is known only once the pair exists, so the table holds the placeholder and
  // it is filled in here, and again in the expected text below.
  for (std::string& line : lines) line = withHandle(line, pair[1]);
  RunSetup setup = fakeRun(row.options, boardFile(row.fileName, lines));
  setup.inherited = {pair[1]};
  Process run(setup);
  close(pair[1]);
  EXPECT_EQ(run.waitForExit(), 0) << run.errorText();
  close(pair[0]);
  std::string environment = readFile(report() / "env");
  // Cuts from the node directory to the end of the text. Were that setting missing, find() would
  // give npos and erase() would throw, which fails the test too.
  environment.erase(environment.find("QUANDREL_NODE_DIR="));  // sorted last; checked elsewhere
  // Equality and not a search: a leftover COM2 line from fakeRun() would show up as a difference.
  EXPECT_EQ(environment, withHandle(row.line, pair[1]));
}

// The serial row names two devices and a caller on COM2, so the bridge must choose /dev/ttyUSB0 by
// the board's port and still hand it to the door as COM1. In the rows with --stdio, that option
// wins over what the file says.
const LineCase lineCases[] = {
    {"TelnetSocketHandle", "DOOR32.SYS", board_test::with(board_test::door32Lines(), 2, "HANDLE"), {},
     "QUANDREL_COM1=fd:HANDLE,telnet\n"},
    {"StdioWhateverTheFileSays", "DOOR32.SYS", board_test::with(board_test::door32Lines(), 2, "-1"), {"--stdio"},
     "QUANDREL_COM1=stdio\n"},
    {"StdioForALocalDoorSys", "DOOR.SYS", board_test::with(board_test::doorSys31Lines(), 1, "COM0:"), {"--stdio"},
     "QUANDREL_COM1=stdio\n"},
    {"SerialPortNamedForItsCom", "DOOR.SYS", board_test::with(board_test::doorSys31Lines(), 1, "COM2:"),
     {"--serial", "COM1=/dev/ttyS0", "--serial", "COM2=/dev/ttyUSB0"}, "QUANDREL_COM1=serial:/dev/ttyUSB0\n"},
    {"LocalHasNone", "DORINFO1.DEF", board_test::with(board_test::dorinfoLines(), 4, "COM0"), {}, ""},
};

INSTANTIATE_TEST_SUITE_P(Lines, QuandrelRunLine, testing::ValuesIn(lineCases), test_support::caseName);

TEST_F(QuandrelRun, ANamedNodeDirectoryHoldsTheDropFileForTheRunOnly) {
  // Beside TMPDIR and not in it, and made by the test, as a sysop would make it before the run.
  const fs::path node = top.path() / "node-dir";
  fs::create_directory(node);
  RunSetup setup = fakeRun({"--node-dir", node.string()},
                        boardFile("DORINFO1.DEF", board_test::with(board_test::dorinfoLines(), 4, "COM0")));
  Process local(setup);
  EXPECT_EQ(local.waitForExit(), 0) << local.errorText();
  EXPECT_NE(readFile(report() / "env").find("QUANDREL_NODE_DIR=" + node.string() + "\n"), std::string::npos);
  EXPECT_EQ(readFile(report() / "dropfile").substr(0, 15), "1\r\nJOHN SMITH\r\n");
  EXPECT_TRUE(fs::exists(node)) << "the sysop's directory stays";
  // A file left here could be taken for the next caller's, so the bridge removes what it wrote but
  // not the directory it was given.
  EXPECT_FALSE(fs::exists(node / "ZXDOORS.DAT")) << "the drop file was the run's";
}

struct ExitCase {
  const char* name;
  const char* action;
  int exitCode;
};

class QuandrelRunExit : public QuandrelRun, public testing::WithParamInterface<ExitCase> {};

// The code must come through unchanged, from 0 up to 255, the highest a process can return. A door
// ended by a signal has no code of its own, so it is reported as 128 plus the signal number, 143
// for SIGTERM on Linux.
TEST_P(QuandrelRunExit, ReturnsTheDoorsExitCode) {
  Process run(fakeRun({}, boardFile("DOOR32.SYS", board_test::with(board_test::door32Lines(), 1, "0")),
                      GetParam().action));
  EXPECT_EQ(run.waitForExit(), GetParam().exitCode) << run.errorText();
  EXPECT_TRUE(leftInTemporary().empty());
}

const ExitCase exitCases[] = {
    {"Normal", "exit 0", 0},
    {"SysopsShiftF1", "exit 1", 1},
    {"BadSetting", "exit 2", 2},
    {"DosError", "exit 30", 30},
    {"CtrlC", "exit 255", 255},
    {"KilledBySignal", "signal", 128 + SIGTERM},
};

INSTANTIATE_TEST_SUITE_P(Codes, QuandrelRunExit, testing::ValuesIn(exitCases), test_support::caseName);

TEST_F(QuandrelRun, PassesASignalOnToTheDoorAndWaitsForItsEnd) {
  Process run(fakeRun({}, boardFile("DOOR32.SYS", board_test::with(board_test::door32Lines(), 1, "0")), "trap"));
  bridge_test::readUntil(run.errors(), [&](const std::string&) { return fs::exists(report() / "ready"); });
  // The wait can also end without the file, so it is looked for once more before a signal is sent.
  ASSERT_TRUE(fs::exists(report() / "ready")) << "the stand-in door did not start";
  // The signal goes to the bridge's process alone, so the door can learn of it only if the bridge
  // passes it on.
  kill(run.pid(), SIGTERM);
  EXPECT_EQ(run.waitForExit(), 5) << run.errorText();
  EXPECT_EQ(readFile(report() / "trapped"), "TERM\n");
  EXPECT_TRUE(leftInTemporary().empty()) << "a signal does not leave the node directory behind";
}

// ------------------------------------------------------------------ refused

struct RefusedCase {
  const char* name;
  const char* fileName;  // empty: the file is not written
  std::vector<std::string> lines;
  std::vector<std::string> options;
  // Follows the path directly, so each row brings its own space or colon.
  std::string message;  // after "quandrel-run: " and the file's path
};

class QuandrelRunRefused : public QuandrelRun, public testing::WithParamInterface<RefusedCase> {};

TEST_P(QuandrelRunRefused, WithOneLineAndExitCode2WithoutTheDoor) {
  const RefusedCase& row = GetParam();
  const std::string path = (boardDir() / row.fileName).string();
  // A row without lines leaves the file unwritten, yet its name is still needed for the path in
  // the message.
  if (!row.lines.empty()) boardFile(row.fileName, row.lines);
  Process run(fakeRun(row.options, path));
  EXPECT_EQ(run.waitForExit(), 2);
  // The whole of the error output is compared, so a second line or a message from the door would
  // fail the test.
  EXPECT_EQ(run.errorText(), "quandrel-run: " + path + row.message + "\n");
  EXPECT_FALSE(doorStarted());
  EXPECT_TRUE(leftInTemporary().empty());
}

// Two rows depend on the descriptors of the started process: 200 must not be open in it, and 0
// must be /dev/null, which it is when the run is given no caller. The serial row's board file is
// on COM1 while the option names a device for COM2 alone.
const RefusedCase refusedCases[] = {
    {"TelnetWithoutAHandle", "DOOR32.SYS", board_test::with(board_test::door32Lines(), 2, "-1"), {},
     " line 2: expected the caller's socket handle (give --stdio when the board passes the caller on standard input "
     "and output), found \"-1\""},
    {"AHandleThatIsNotOpen", "DOOR32.SYS", board_test::with(board_test::door32Lines(), 2, "200"), {},
     " line 2: expected the handle of the caller's open socket, found 200, which is not open"},
    {"AHandleThatIsNoSocket", "DOOR32.SYS", board_test::with(board_test::door32Lines(), 2, "0"), {},
     " line 2: expected the handle of the caller's open socket, found 0, which is open but is a character device "
     "(/dev/null), not a socket"},
    {"ADoor32UnderAnotherNameWithABadHandle", "door32-node3.txt", board_test::with(board_test::door32Lines(), 2, "abc"),
     {},
     " line 2: expected the caller's socket handle (give --stdio when the board passes the caller on standard input "
     "and output), found \"abc\""},
    {"EmptyName", "DOOR.SYS", board_test::with(board_test::doorSys31Lines(), 10, " "), {},
     " line 10: expected the caller's name, found an empty line"},
    {"SpeedNoNumber", "DORINFO1.DEF", board_test::with(board_test::dorinfoLines(), 5, "FAST"), {},
     " line 5: expected the rate first, as in 2400 BAUD,N,8,1, found \"FAST\""},
    {"SerialWithoutDevice", "DOOR.SYS", board_test::doorSys31Lines(), {"--serial", "COM2=/dev/ttyS1"},
     " line 1: the caller is on COM1; expected --serial COM1=DEVICE naming its device"},
    {"Missing", "DOOR32.SYS", {}, {}, ": cannot be read: No such file or directory"},
};

INSTANTIATE_TEST_SUITE_P(Files, QuandrelRunRefused, testing::ValuesIn(refusedCases), test_support::caseName);

TEST_F(QuandrelRun, RefusesADoorThatIsNotThere) {
  RunSetup setup = fakeRun({"--door", (top.path() / "none").string()},
                        boardFile("DOOR32.SYS", board_test::with(board_test::door32Lines(), 1, "0")));
  Process run(setup);
  EXPECT_EQ(run.waitForExit(), 2);
  EXPECT_EQ(run.errorText(), "quandrel-run: " + (top.path() / "none").string() +
                                 ": expected the door program there (or give --door PROGRAM)\n");
}

TEST_F(QuandrelRun, RefusesABadOption) {
  RunSetup setup;
  // The test writes no DOOR32.SYS; the complaint is about the options, which are judged before the
  // drop file is read.
  setup.arguments = {bridge_test::quandrelRun(), "--level", "5", "DOOR32.SYS"};
  Process run(setup);
  EXPECT_EQ(run.waitForExit(), 2);
  EXPECT_EQ(run.errorText(),
            "quandrel-run: --level and --minutes set a guest's values: expected them with --ask-name (see "
            "quandrel-run --help)\n");
}

// A plain TEST without the fixture: neither call needs a door, a drop file or a directory.
TEST(QuandrelRunInfo, HelpAndVersionEndWithZero) {
  RunSetup help;
  help.arguments = {bridge_test::quandrelRun(), "--help"};
  Process helped(help);
  EXPECT_EQ(helped.waitForExit(), 0);
  const std::string text = helped.outputText();
  EXPECT_EQ(text.rfind("usage: quandrel-run [options] DROPFILE [door arguments]\n", 0), 0u) << text;
  // "--door " ends with a space on purpose: without it the text of --door-dir would satisfy the
  // search even if --door were not listed.
  for (const char* option : {"--door-dir", "--door ", "--node-dir", "--stdio", "--serial", "--real-name",
                             "--ask-name", "--level", "--minutes", "--version"}) {
    EXPECT_NE(text.find(option), std::string::npos) << option;
  }
  RunSetup version;
  version.arguments = {bridge_test::quandrelRun(), "--version"};
  Process versioned(version);
  EXPECT_EQ(versioned.waitForExit(), 0);
  EXPECT_EQ(versioned.outputText(), "quandrel-run 1.0\n");
}

// The door itself refuses a node directory that is none, before it starts: no
// drop file of the shared directory is read instead.
TEST_F(QuandrelRun, TheDoorRefusesANodeDirectoryThatIsNone) {
  writeFile(top.path() / "ZXDOORS.DAT", "0\r\nSomeone Else\r\n");  // the current directory
  RunSetup setup;
  // Runs the door directly, without the bridge, which would set a node directory of its own.
  setup.arguments = {bridge_test::quandrel(), "/L"};
  setup.environment = {{"QUANDREL_SCREEN", "none"}, {"QUANDREL_NODE_DIR", (top.path() / "none").string()}};
  Process door(setup);
  EXPECT_EQ(door.waitForExit(), 2);
  EXPECT_EQ(door.errorText(), "quandrel: QUANDREL_NODE_DIR=" + (top.path() / "none").string() +
                                  ": expected an existing directory (this node's own, holding its drop file)\n");
  // Nothing on standard output shows that the door gave up before it put anything on the screen
  // for a caller.
  EXPECT_EQ(door.outputText(), "");
}

// ------------------------------------------------------------------ whole games

// A door directory with the bundled questions; each run's drop file goes into a
// private node directory under the test's TMPDIR.
class QuandrelRunGame : public QuandrelRun {
 protected:
  void SetUp() override {
    // The base class makes the door directory, so it has to run before the questions are copied
    // there.
    QuandrelRun::SetUp();
    const fs::path questions = fs::path(tool_test::binaryDir()) / "data" / "ZXQUANDR.DAT";
    ASSERT_TRUE(fs::exists(questions)) << questions;
    fs::copy_file(questions, doorDir() / "ZXQUANDR.DAT");
  }
  RunSetup gameRun(const std::vector<std::string>& options, const std::string& dropFile) const {
    RunSetup setup;
    // Unlike fakeRun(), this gives no --door, so the bridge finds the real one, and it adds no
    // stray QUANDREL settings. The order of options and drop file is the same.
    setup.arguments = {bridge_test::quandrelRun(), "--door-dir", doorDir().string()};
    setup.arguments.insert(setup.arguments.end(), options.begin(), options.end());
    setup.arguments.push_back(dropFile);
    setup.environment = {{"QUANDREL_SCREEN", "none"}, {"TMPDIR", temporary().string()}};
    return setup;
  }
};

TEST_F(QuandrelRunGame, ATelnetCallerOnTheSocketHandleOfDoor32Sys) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  const int caller = pair[0];
  const int handle = pair[1];
  RunSetup setup = gameRun({}, boardFile("DOOR32.SYS", board_test::with(board_test::door32Lines(), 2,
                                                                     std::to_string(handle))));
  setup.inherited = {handle};
  Process run(setup);
  close(handle);  // the door holds the caller's end now: its end is the end of the call
  // A socket carries both directions, so the same descriptor is read from and written to.
  const std::string got = bridge_test::playAndQuit(caller, caller);
  EXPECT_EQ(got.rfind(telnet_bytes::willEcho, 0), 0u)
      << "the door speaks telnet on the socket: it offers to echo first";
  EXPECT_EQ(run.waitForExit(), 0) << run.errorText();
  // Closed only after the bridge has ended: closing earlier would be a caller hanging up, and the
  // exit code would then be that of another case.
  close(caller);
  EXPECT_FALSE(fs::exists(doorDir() / "ZXDOORS.DAT")) << "the drop file is the node's, not the door directory's";
  EXPECT_TRUE(leftInTemporary().empty()) << "the node directory is gone after the run";
  EXPECT_TRUE(fs::exists(doorDir() / "ZXQUANDR.TOP")) << "the top ten is the door directory's";
}

TEST_F(QuandrelRunGame, ACallerOnStandardInputAndOutput) {
  test_support::StdioCaller caller;
  ASSERT_TRUE(caller.made());
  RunSetup setup = gameRun({"--stdio"}, boardFile("DOOR32.SYS", board_test::with(board_test::door32Lines(), 1, "0")));
  Process run(setup, caller);
  const std::string got = bridge_test::playAndQuit(caller.fromProgram(), caller.toProgram());
  // 0xFF is the byte that opens every telnet command, so none of them may appear here, whereas the
  // socket game above has to begin with one.
  EXPECT_EQ(got.find('\xff'), std::string::npos) << "no telnet on a board's redirected I/O";
  EXPECT_EQ(run.waitForExit(), 0) << run.errorText();
}

// Two nodes of one board in one door directory at the same time, each caller on a
// socket of their own: both doors are running before either caller plays, then each
// plays into the shared top ten. Every answer of this question file is 1.
class QuandrelRunNodes : public QuandrelRun {
 protected:
  void SetUp() override {
    QuandrelRun::SetUp();
    // Builds a file of three questions with an empty line between them and the right answer always
    // 1, so a caller can score without knowing which question comes up.
    std::string text;
    for (int i = 1; i <= 3; ++i) {
      if (i > 1) text += "\n";
      text += "Q: Question " + std::to_string(i) + "?\n1: Right\n2: Wrong\n3: Wrong\n4: Wrong\nKey: 1\n";
    }
    writeFile(top.path() / "questions.txt", text);
    RunSetup build;
    // The door reads the built form, so the text goes through the project's own question tool and
    // lands where both nodes look for it.
    build.arguments = {tool_test::binaryDir() + "/tools/quandrel-questions", "build",
                       (top.path() / "questions.txt").string(), (doorDir() / "ZXQUANDR.DAT").string()};
    Process building(build);
    ASSERT_EQ(building.waitForExit(), 0) << building.errorText();
  }

  struct Node {
    // -1 means that no socket has been opened yet; TearDown() then has nothing to close for this
    // node.
    int caller = -1;
    // Empty until start() constructs the process in place, since the setup depends on the node's
    // own socket and file.
    std::optional<Process> run;
    // What the caller has received so far. It is handed on to the next step, so the final text
    // covers the whole call.
    std::string seen;
  };
  // quandrel-run for a DOOR32.SYS of `name` on node `number`, its caller on a socket.
  void start(Node& node, int number, const std::string& name) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    std::vector<std::string> lines = board_test::door32Lines();
    lines = board_test::with(lines, 2, std::to_string(pair[1]));
    lines = board_test::with(lines, 7, name);
    lines = board_test::with(lines, 11, std::to_string(number));
    // One file for each node, so that starting the second does not overwrite what the first may
    // still be reading.
    const std::string file = "DOOR32-" + std::to_string(number) + ".SYS";
    writeFile(boardDir() / file, board_test::joined(lines));
    RunSetup setup;
    setup.arguments = {bridge_test::quandrelRun(), "--door-dir", doorDir().string(), (boardDir() / file).string()};
    setup.environment = {{"QUANDREL_SCREEN", "none"}, {"TMPDIR", temporary().string()}};
    setup.inherited = {pair[1]};
    node.run.emplace(setup);
    // The child has its copy by now. With this one closed, the caller's end sees the end of the
    // call when the door's side goes away.
    close(pair[1]);
    node.caller = pair[0];
  }
  // Closes the sockets here and not at the end of the test body, because a failed ASSERT leaves
  // the body early.
  void TearDown() override {
    for (Node* node : {&first, &second}) {
      if (node->caller >= 0) close(node->caller);
    }
  }

  Node first;
  Node second;
};

TEST_F(QuandrelRunNodes, TwoNodesAtOnceInOneDoorDirectoryEachCallerSeeingTheirOwnName) {
  start(first, 1, "Alice Able");
  start(second, 2, "Bob Baker");
  // Both callers are brought to the first question before either answers, so the two doors are
  // certain to be running at the same time.
  for (Node* node : {&first, &second}) {
    node->seen = bridge_test::readUntilText(node->caller, "[y/n]");
    // The read stops at "[y/n]", and the space that ends the prompt may not have arrived yet, so
    // the prompt is compared without it.
    ASSERT_NE(node->seen.find(door_texts::withoutEndSpace(door_texts::colourQuestion)), std::string::npos)
        << node->seen;
  }
  // Both doors run now, each with its drop file in a node directory of its own.
  std::vector<std::string> nodes = leftInTemporary();
  // A directory is listed in no fixed order; sorted, node 1's directory comes before node 2's and
  // the checks below can use the index.
  std::sort(nodes.begin(), nodes.end());
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0].rfind("quandrel-node1-", 0), 0u) << nodes[0];
  EXPECT_EQ(nodes[1].rfind("quandrel-node2-", 0), 0u) << nodes[1];
  EXPECT_FALSE(fs::exists(doorDir() / "ZXDOORS.DAT"));

  // Node 1 plays to its end and its process is awaited before node 2 answers. That order is what
  // lets the checks below say which names each caller may see.
  first.seen = bridge_test::playIntoTheTopTen(first.caller, first.caller, first.seen);
  EXPECT_EQ(first.run->waitForExit(), 0) << first.run->errorText();
  second.seen = bridge_test::playIntoTheTopTen(second.caller, second.caller, second.seen);
  EXPECT_EQ(second.run->waitForExit(), 0) << second.run->errorText();

  // A top-ten entry holds the name in capitals.
  EXPECT_NE(first.seen.find("ALICE ABLE"), std::string::npos) << first.seen;
  // Node 2 has no entry yet when this caller is shown the top ten, so Bob's name here would mean
  // that output or drop files had been mixed up.
  EXPECT_EQ(first.seen.find("BOB BAKER"), std::string::npos) << "node 1 finished first: " << first.seen;
  EXPECT_NE(second.seen.find("BOB BAKER"), std::string::npos) << second.seen;
  // The top ten is shared: node 2's caller sees node 1's entry beside their own.
  EXPECT_NE(second.seen.find("ALICE ABLE"), std::string::npos) << second.seen;
  const std::string topTen = readFile(doorDir() / "ZXQUANDR.TOP");
  for (const char* name : {"ALICE ABLE", "BOB BAKER"}) {
    const std::size_t at = topTen.find(name);
    EXPECT_NE(at, std::string::npos) << name << " in " << topTen;
    // Searches on from just after the first hit, so a second entry for the same caller fails the
    // test. If the name is missing, npos + 1 wraps to 0 and this check passes, leaving the one
    // above to report it.
    EXPECT_EQ(topTen.find(name, at + 1), std::string::npos) << name << " once in " << topTen;
  }
  EXPECT_TRUE(leftInTemporary().empty()) << "both node directories are gone";
}

}  // namespace
