// The real door as a host starts it: a board that hands its caller's socket over
// (fd:N) gets it back, open and blocking, after a normal end, and closed after the
// door's hang-up; a configured line is left alone by a local run; an end signal
// stops a door that waits for a caller; and every failure of a run without a
// screen leaves its line on standard error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/door_process.h"
#include "support/door_run.h"
#include "support/door_texts.h"
#include "support/loopback.h"
#include "support/named_cases.h"
#include "support/program_run.h"
#include "support/temp_dir.h"
#include "support/timed_reads.h"

namespace {

using door_e2e::DoorOptions;
using door_e2e::DoorProcess;
using test_support::PrintTo;
using test_support::readToEnd;
using test_support::readUntilText;

// The descriptor number a board hands its caller's socket over as.
constexpr int handedOverAs = 5;

using door_test::contains;

// A telnet board with a caller on the line: `board` is its end of the connection.
class HandedOverCaller : public ::testing::Test {
 protected:
  TempDir directory;
  test_support::TcpPair connection;

  void SetUp() override {
    ASSERT_TRUE(connection.connected());
    door_e2e::prepareDirectory(directory.path());
  }
  int board() const { return connection.door; }
  int caller() const { return connection.caller; }
  // The descriptor has two numbers: `inherited` is the one in this process, `inheritedAs` the one
  // the door finds it under. The setting must name the second, here "fd:5,telnet".
  DoorOptions handOver(std::vector<std::string> arguments = {}) const {
    DoorOptions options;
    options.directory = directory.path();
    options.arguments = std::move(arguments);
    options.settings = {{"QUANDREL_COM1", "fd:" + std::to_string(handedOverAs) + ",telnet"},
                        {"QUANDREL_SCREEN", "none"}};
    options.inherited = board();
    options.inheritedAs = handedOverAs;
    return options;
  }
  std::string callerReadsUntil(const std::string& text) { return readUntilText(caller(), text); }
};

TEST_F(HandedOverCaller, TheBoardGetsItsCallerBackOpenAndBlockingAfterTheGame) {
  // Status flags such as O_NONBLOCK belong to the open socket, not to one descriptor, so what the
  // door sets on its inherited copy shows on the board's too. They are read before the door
  // starts, for the comparison after its exit.
  const int foundFlags = fcntl(board(), F_GETFL);
  DoorProcess door(handOver());
  ASSERT_TRUE(door.started());
  ASSERT_TRUE(contains(callerReadsUntil("[y/n] "), "[y/n] "));
  ASSERT_EQ(write(caller(), "n", 1), 1);
  ASSERT_TRUE(contains(callerReadsUntil("<Q>uit to ZENTARIO]? "), "<Q>uit to ZENTARIO]? "));
  ASSERT_EQ(write(caller(), "q", 1), 1);
  EXPECT_TRUE(contains(callerReadsUntil(door_texts::standBy), door_texts::standBy));
  EXPECT_EQ(door.waitForExit(), 0);

  EXPECT_EQ(fcntl(board(), F_GETFL), foundFlags) << "the file status flags as the board had them";
  const std::string back = "Back at the board.\r\n";
  // A shutdown() by the door would end the connection for each holder of the socket, so a line
  // that still gets through shows that the door only let go of its own copy.
  ASSERT_EQ(write(board(), back.data(), back.size()), static_cast<ssize_t>(back.size()));
  EXPECT_TRUE(contains(callerReadsUntil(back), back)) << "the caller is still connected";
  // The key goes out first: this one thread is both caller and board, and a blocking read() with
  // nothing on the way would hang the test.
  ASSERT_EQ(write(caller(), "x", 1), 1);
  char key = 0;
  EXPECT_EQ(read(board(), &key, 1), 1) << "the board's own read blocks until the caller types";
  EXPECT_EQ(key, 'x');
}

// The test still holds the board's end, so the door's exit alone, which closes just its own copy,
// would leave the call up. The caller sees an end only if the door shuts the connection itself
// down.
TEST_F(HandedOverCaller, TheDoorsHangUpEndsTheCallForTheBoardToo) {
  // No time to answer: thirteen time-outs in a row, and the door hangs up.
  DoorProcess door(handOver({"/D-1"}));
  ASSERT_TRUE(door.started());
  ASSERT_TRUE(contains(callerReadsUntil("[y/n] "), "[y/n] "));
  ASSERT_EQ(write(caller(), "n", 1), 1);
  bool closed = false;
  const std::string got = readToEnd(caller(), &closed);
  EXPECT_TRUE(closed) << "the connection ends";
  EXPECT_GE(door_test::countOf(got, door_texts::timedOut), 13u);
  // The questions themselves may name Hayes commands: look only after the last verdict.
  const size_t lastVerdict = got.rfind(door_texts::timedOut);
  // Without a verdict rfind() gives npos, which substr() would answer with an exception; the whole
  // text is searched then.
  const std::string afterQuiz = lastVerdict == std::string::npos ? got : got.substr(lastVerdict);
  EXPECT_FALSE(contains(afterQuiz, "\x01")) << "the modem takes the escape";
  EXPECT_FALSE(contains(afterQuiz, "ATH")) << "and the command";
  EXPECT_EQ(door.waitForExit(), 0);
  char byte = 0;
  // On a stream socket recv() gives 0 for an ended connection. A line that is merely quiet would
  // give -1 with EAGAIN, MSG_DONTWAIT keeping the test from waiting on it, and a byte still queued
  // would give 1.
  EXPECT_EQ(recv(board(), &byte, 1, MSG_DONTWAIT), 0) << "the board finds the connection closed";
}

TEST(LocalRun, NobodyCanPlayItSoItEndsAtOnceAndLeavesAConfiguredLineAlone) {
  TempDir directory;
  door_e2e::prepareDirectory(directory.path());
  std::filesystem::remove(directory.file("ZXDOORS.DAT"));  // /L without a drop file: a local run
  const uint16_t port = test_support::freePort();
  DoorOptions options;
  options.directory = directory.path();
  options.arguments = {"/L"};
  options.settings = {{"QUANDREL_COM1", "tcp-listen:127.0.0.1:" + std::to_string(port) + ",telnet"},
                      {"QUANDREL_SCREEN", "none"}};
  DoorProcess door(options);
  ASSERT_TRUE(door.started());
  // No screen and no keyboard: nobody could play, and the door says so instead.
  EXPECT_EQ(door.waitForExit(), 2);
  const std::string errors = door.allErrors();
  EXPECT_TRUE(contains(errors, "quandrel: error: a local game that nobody can play")) << errors;
  EXPECT_FALSE(contains(errors, door_texts::doorTitle)) << "no game is played: " << errors;
  EXPECT_FALSE(contains(errors, "waiting for a caller")) << errors;
  EXPECT_LT(test_support::connectTo(port), 0) << "nobody listens: no caller is taken in";
}

TEST(WaitingForACaller, AnEndSignalEndsTheWait) {
  TempDir directory;
  door_e2e::prepareDirectory(directory.path());
  const std::string address = "127.0.0.1:" + std::to_string(test_support::freePort());
  DoorOptions options;
  options.directory = directory.path();
  options.settings = {{"QUANDREL_COM1", "tcp-listen:" + address}, {"QUANDREL_SCREEN", "none"}};
  DoorProcess door(options);
  ASSERT_TRUE(door.started());
  const std::string waiting = "quandrel: COM1 waiting for a caller on " + address + "\n";
  // The signal must find the door already in its wait, so the test holds it back until the whole
  // line has come. Comparing for equality also demands that nothing else was written before it.
  ASSERT_EQ(door.errorsUntil([&](const std::string& got) { return contains(got, waiting); }), waiting);
  kill(door.pid(), SIGTERM);
  EXPECT_EQ(door.waitForExit(std::chrono::seconds(5)), 128 + SIGTERM);
}

// ---- runs without a screen that fail

struct FailureCase {
  const char* name;
  std::function<void(const std::filesystem::path&)> prepare;  // after the usual question and drop files
  std::vector<std::string> arguments;
  std::map<std::string, std::string> settings;
  int exitCode;
  // Given without the "quandrel: " in front and the line end behind, which the test adds.
  std::string line;  // on standard error
};

void removeFile(const std::filesystem::path& path) { std::filesystem::remove(path); }

// The temporary stream is closed at the end of the statement, so the bytes are in the file before
// the door starts.
void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class HeadlessFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(HeadlessFailure, SaysWhatWentWrongOnStandardError) {
  const FailureCase& c = GetParam();
  TempDir directory;
  door_e2e::prepareDirectory(directory.path());
  if (c.prepare) c.prepare(directory.path());
  DoorOptions options;
  options.directory = directory.path();
  options.arguments = c.arguments;
  options.settings = c.settings;
  // Set after the case's own settings are copied, so it holds whatever the case asks for.
  options.settings["QUANDREL_SCREEN"] = "none";
  DoorProcess door(options);
  ASSERT_TRUE(door.started());
  EXPECT_EQ(door.waitForExit(), c.exitCode);
  const std::string errors = door.allErrors();
  // Other lines may stand around it, but the line end makes the match cover the tail: a missing
  // question file must be reported without a reason in brackets, an empty one with "(ZXQUANDR.DAT:
  // 0 bytes long)".
  EXPECT_TRUE(contains(errors, "quandrel: " + c.line + "\n")) << errors;
}

const std::string usage =
    door_texts::dropFileNotFound + " " + door_texts::halting + " Local Usage: ZXQUANDR /L /P C:\\ZX\\DISPLAY\\DORBUL1";

// A port that is taken while the test runs.
const test_support::LoopbackListener& takenPort() {
  static const test_support::LoopbackListener taken;
  return taken;
}

// An empty {} after the prepare step means no arguments, the next one no further settings. The
// exit codes tell the failures apart: 1 for a question or drop file the door cannot use, 30 for a
// drop file that fails in reading, 2 for a setting or line that cannot be taken, and 0 for a COM
// port without a line.
INSTANTIATE_TEST_SUITE_P(
    Table, HeadlessFailure,
    ::testing::Values(
        FailureCase{"QuestionFileMissing", [](const auto& d) { removeFile(d / "ZXQUANDR.DAT"); }, {}, {}, 1,
                    door_texts::dataFileNotFound},
        FailureCase{"QuestionFileEmpty", [](const auto& d) { writeFile(d / "ZXQUANDR.DAT", ""); }, {"/L"}, {}, 1,
                    door_texts::dataFileNotFound + " (ZXQUANDR.DAT: 0 bytes long)"},
        FailureCase{"QuestionFileShorterThanARecord",
                    [](const auto& d) { writeFile(d / "ZXQUANDR.DAT", std::string(246, 'x')); }, {}, {}, 1,
                    door_texts::dataFileNotFound + " (ZXQUANDR.DAT: 246 bytes long)"},
        FailureCase{"DropFileMissing", [](const auto& d) { removeFile(d / "ZXDOORS.DAT"); }, {}, {}, 1, usage},
        FailureCase{"DropFileNotAFile",
                    [](const auto& d) {
                      removeFile(d / "ZXDOORS.DAT");
                      std::filesystem::create_directory(d / "ZXDOORS.DAT");
                    },
                    {}, {}, 1, usage + " (ZXDOORS.DAT: a directory, not a file)"},
        FailureCase{"DropFileThatCannotBeRead",
                    [](const auto& d) {
                      // /proc/self is resolved by whoever opens the link, so the door gets its own
                      // memory as the file. Opening works, but address 0, where reading starts, is
                      // not mapped: a read error with code 30, not the usage text with 1.
                      removeFile(d / "ZXDOORS.DAT");
                      std::filesystem::create_symlink("/proc/self/mem", d / "ZXDOORS.DAT");  // reads fail: EIO
                    },
                    {}, {}, 30,
                    door_texts::fatalError(30) + " (ZXDOORS.DAT: read: Input/output error)"},
        FailureCase{"ComPortWithoutALine", nullptr, {}, {}, 0,
                    "COM1 was opened but has no line: no caller can be reached (set QUANDREL_COM1 to "
                    "tcp-listen:HOST:PORT, fd:N, stdio or serial:DEVICE)"},
        FailureCase{"BadSetting", nullptr, {}, {{"QUANDREL_COM1", "fd:99"}}, 2,
                    "QUANDREL_COM1: descriptor 99 is not open"},
        FailureCase{"MisspeltSetting", nullptr, {"/L"}, {{"QUANDREL_COM_1", "stdio"}}, 2,
                    "QUANDREL_COM_1=stdio: not a setting of this program; expected one of QUANDREL_COM1..QUANDREL_COM4, "
                    "QUANDREL_DRIVE_A..QUANDREL_DRIVE_Z, QUANDREL_SCREEN, QUANDREL_DISPLAY, QUANDREL_ANSI_SYS, "
                    "QUANDREL_NODE_DIR, QUANDREL_NODE, QUANDREL_LOG"},
        FailureCase{"LineThatCannotBeOpened", nullptr, {},
                    {{"QUANDREL_COM1", "tcp-listen:127.0.0.1:" + std::to_string(takenPort().port)}}, 2,
                    "QUANDREL_COM1: cannot listen on 127.0.0.1:" + std::to_string(takenPort().port) +
                        ": Address already in use"}),
    test_support::caseName);

TEST(HeadlessRun, TheUartReportGoesToStandardError) {
  TempDir directory;
  door_e2e::prepareDirectory(directory.path());
  test_support::StdioCaller caller;
  ASSERT_TRUE(caller.made());
  DoorOptions options;
  options.directory = directory.path();
  // QUANDREL_SCREEN is left unset, unlike in the runs above: standard output belongs to the
  // caller, and the door must keep its screen off it unasked.
  options.settings = {{"QUANDREL_COM1", "stdio"}};
  options.input = caller.programInput();
  options.output = caller.programOutput();
  DoorProcess door(options);
  ASSERT_TRUE(door.started());
  caller.handOver();
  const std::string uart = "quandrel: \xe2\x96\xa0 16550 UART detected.\n";
  // The report must be the very first thing on standard error; the log check below relies on that
  // when it cuts off uart.size() bytes.
  EXPECT_TRUE(door.errorsUntil([&](const std::string& got) { return contains(got, uart); }).starts_with(uart));
  caller.closeToProgram();  // the caller leaves
  EXPECT_EQ(door.waitForExit(), 0);

  // Beside the report only the call log's lines: the game itself is the caller's.
  std::istringstream lines(door.allErrors().substr(uart.size()));
  const std::string node = "\tnode=-\t";
  std::vector<std::string> logged;
  for (std::string line; std::getline(lines, line);) {
    EXPECT_TRUE(line.starts_with("quandrel: 20") && contains(line, node)) << line;
    // The time stamp differs from run to run, so only what follows the node field is kept,
    // beginning with the event's name, "start" or "end".
    logged.push_back(line.substr(line.find(node) + node.size()));
  }
  // Fatal, because the lines below index both entries.
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_TRUE(logged[0].starts_with("start\tname=Jane Caller\t")) << logged[0];
  // The closing line is written although the caller left instead of quitting.
  EXPECT_TRUE(logged[1].starts_with("end\t")) << logged[1];
}

}  // namespace
