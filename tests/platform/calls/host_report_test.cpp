// The host's log (standard error) when nobody sees the local screen: each console
// message one line, DOS output only while no caller sees it, the host's reason
// after a failed file service, and with a terminal in use, problems held until it is
// given back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/calls/host_report.h"
#include "platform/pc/machine.h"
#include "platform/platform.h"
#include "support/com_table.h"
#include "support/scripted_line.h"
#include "support/temp_dir.h"
#include "support/test_platform.h"

namespace {

using namespace platform;
using Lines = std::vector<std::string>;

void dosText(std::string_view text) {
  for (char c : text) dosPutChar(static_cast<uint8_t>(c));
}

class HostLog : public ::testing::Test {
 protected:
  void SetUp() override { test::reset(); }
  void TearDown() override { test::reset(); }
  // Runs `body` as a program with no terminal: the test host's log is the one read.
  static void runHeadless(void (*body)()) { test::run(body); }
};

TEST_F(HostLog, AConsoleMessageIsOneLineInUtf8) {
  runHeadless([] {
    consoleWrite("\xFE 16550 UART detected.\r\n");
    consoleWrite("ZXDOORS.DAT not found!\r\nHalting!!!\r\nLocal Usage:\r\nZXQUANDR /L\r\n");
  });
  EXPECT_EQ(test::hostReports(), (Lines{"quandrel: \xe2\x96\xa0 16550 UART detected.",
                                        "quandrel: ZXDOORS.DAT not found! Halting!!! Local Usage: ZXQUANDR /L"}));
}

TEST_F(HostLog, FieldsOfTheStatusLineAreNoMessages) {
  runHeadless([] {
    setWindow(1, 25, 80, 25);
    consoleWrite("User:");
    setCursor(40, 1);
    consoleWrite("Security:");
    setWindow(1, 1, 80, 24);
    consoleWrite("\r\n");  // a scroll of the window
  });
  EXPECT_EQ(test::hostReports(), Lines{});
}

TEST_F(HostLog, DosOutputGoesToTheLogOnlyWhileNoCallerSeesIt) {
  static auto caller = std::make_shared<lines::ScriptedLine>();
  pc::attachLine(1, caller);
  runHeadless([] {
    dosText("\x1b[1;33mQuandrel data file not found!\x1b[0m\r\n\r\n");
    outPort(com_table::com1 + 4, 0x0B);  // the port opens: DTR on, the caller on the line
    dosText("Do you want ANSI/GRAPHICS? [y/n] \r\n");
  });
  EXPECT_EQ(test::hostReports(), Lines{"quandrel: Quandrel data file not found!"});
  caller.reset();
}

TEST_F(HostLog, AMessageAfterAFailedOpenCarriesTheHostsReason) {
  TempDir directory;
  std::filesystem::create_directory(directory.file("ZXDOORS.DAT"));
  runHeadless([] {
    int16_t handle = -1;
    EXPECT_NE(dosOpen("ZXDOORS.DAT", 0x40, handle), 0);
    consoleWrite("ZXDOORS.DAT not found!\r\n");
    consoleWrite("later\r\n");
  });
  EXPECT_EQ(test::hostReports(), (Lines{"quandrel: ZXDOORS.DAT not found! (ZXDOORS.DAT: a directory, not a file)",
                                        "quandrel: later"}));
}

TEST_F(HostLog, AFileTooShortIsToldBySize) {
  TempDir directory;
  std::ofstream(directory.file("ZXQUANDR.DAT"), std::ios::binary) << std::string(100, 'x');
  runHeadless([] {
    int16_t handle = -1;
    ASSERT_EQ(dosOpen("ZXQUANDR.DAT", 0x20, handle), 0);
    int32_t size = 0;
    dosFileSize(handle, size);
    dosClose(handle);
    dosText("Quandrel data file not found!\r\n");
  });
  EXPECT_EQ(test::hostReports(), Lines{"quandrel: Quandrel data file not found! (ZXQUANDR.DAT: 100 bytes long)"});
}

TEST_F(HostLog, AReasonGoesWithTheNextOutputOrNotAtAll) {
  TempDir directory;
  std::filesystem::create_directory(directory.file("ZXQUANDR.LMT"));
  runHeadless([] {
    int16_t handle = -1;
    dosOpen("ZXQUANDR.LMT", 0x40, handle);  // an optional file: the door goes on
    setWindow(1, 25, 80, 25);
    consoleWrite("User:");  // the status line takes the reason along
    setWindow(1, 1, 80, 24);
    consoleWrite("Fatal input/output error 5 - Quandrel is halting.\r\n");
  });
  EXPECT_EQ(test::hostReports(), Lines{"quandrel: Fatal input/output error 5 - Quandrel is halting."});
}

TEST(HostLogWithATerminal, ProblemsWaitForTheTerminalAndNothingIsMirrored) {
  test::reset();
  beginHostReports(true);
  reportProblem("COM1 was opened but has no line");
  reportProgress("COM1 waiting for a caller on 127.0.0.1:2323");
  mirrorConsoleText("\xFE 16550 UART detected.\r\n");
  mirrorDosOutput('x');
  mirrorDosOutput('\n');
  EXPECT_EQ(test::hostReports(), Lines{}) << "a line now would land on the sysop's screen";
  endHostReports();
  EXPECT_EQ(test::hostReports(), Lines{"quandrel: COM1 was opened but has no line"});
}

}  // namespace
