// What the door is given: the line of its COM1, an environment with no other line or
// node directory in it, and the signals passed on to it.
#include <gtest/gtest.h>

#include <csignal>

#include "bridge/door_environment.h"
#include "support/named_cases.h"

namespace {

using test_support::PrintTo;

// Calls the launch functions directly with plain values, so these tests start no process and raise
// no signal. callerLineSetting turns the board's caller into the text of a COM setting,
// doorEnvironment merges such settings into the inherited variables, and forwardsSignal decides
// whether a signal must be passed on.
TEST(CallerLine, EachKindOfPort) {
  board::BoardCaller caller;
  caller.socketHandle = 7;
  caller.portKind = board::PortKind::socket;
  EXPECT_EQ(launch::callerLineSetting(caller, ""), "fd:7,telnet");
  caller.portKind = board::PortKind::stdio;
  EXPECT_EQ(launch::callerLineSetting(caller, ""), "stdio");
  caller.portKind = board::PortKind::serial;
  EXPECT_EQ(launch::callerLineSetting(caller, "/dev/ttyS1"), "serial:/dev/ttyS1");
  caller.portKind = board::PortKind::local;
  // The device is given here but must be ignored, as a local caller has no line.
  EXPECT_EQ(launch::callerLineSetting(caller, "/dev/ttyS1"), "");
}

TEST(DoorEnvironment, OnlyTheCallersLineAndNodeDirectory) {
  // QUANDREL_COM and QUANDREL_COM12 must survive: only a single digit after COM makes a line
  // setting, so a match on the prefix alone would drop too much.
  const std::vector<std::string> inherited = {
      "PATH=/usr/bin",          "QUANDREL_COM1=tcp-listen:0.0.0.0:23", "QUANDREL_COM3=serial:/dev/ttyS2",
      "QUANDREL_NODE_DIR=/old", "QUANDREL_DRIVE_C=/bbs",               "QUANDREL_COM=kept",
      "QUANDREL_SCREEN=tty",    "QUANDREL_COM12=kept too"};
  // The order counts in this comparison: inherited entries keep theirs, and the new settings
  // follow at the end.
  EXPECT_EQ(launch::doorEnvironment(inherited, {{"QUANDREL_COM1", "fd:5,telnet"}, {"QUANDREL_NODE_DIR", "/tmp/n"}}),
            (std::vector<std::string>{"PATH=/usr/bin", "QUANDREL_DRIVE_C=/bbs", "QUANDREL_COM=kept",
                                      "QUANDREL_SCREEN=tty", "QUANDREL_COM12=kept too", "QUANDREL_COM1=fd:5,telnet",
                                      "QUANDREL_NODE_DIR=/tmp/n"}));
}

TEST(DoorEnvironment, ASettingReplacesTheInheritedOne) {
  EXPECT_EQ(launch::doorEnvironment({"QUANDREL_SCREEN=tty", "TERM=ansi"}, {{"QUANDREL_SCREEN", "none"}}),
            (std::vector<std::string>{"TERM=ansi", "QUANDREL_SCREEN=none"}));
}

struct SignalCase {
  const char* name;
  int signal;
  bool sentByKernel;
  bool sessionLeader;
  bool forwarded;
};

class SignalForwarding : public testing::TestWithParam<SignalCase> {};

TEST_P(SignalForwarding, ReachesTheDoorOnce) {
  const SignalCase& row = GetParam();
  EXPECT_EQ(launch::forwardsSignal(row.signal, row.sentByKernel, row.sessionLeader), row.forwarded);
}

// A signal sent by a process is passed on whoever leads the session. One from the kernel is passed
// on only when it is SIGHUP to a session leader; the terminal sends the others to the whole
// foreground group, so the door would get them twice.
const SignalCase signalCases[] = {
    {"TermFromTheBoard", SIGTERM, false, false, true},
    {"HupFromTheBoard", SIGHUP, false, false, true},
    {"IntFromTheBoard", SIGINT, false, true, true},
    {"CtrlCAtTheTerminalReachedTheDoorToo", SIGINT, true, false, false},
    {"QuitAtTheTerminalReachedTheDoorToo", SIGQUIT, true, true, false},
    {"HangUpToTheSessionLeaderOnly", SIGHUP, true, true, true},
    {"HangUpToTheWholeGroup", SIGHUP, true, false, false},
};

INSTANTIATE_TEST_SUITE_P(Signals, SignalForwarding, testing::ValuesIn(signalCases), test_support::caseName);

}  // namespace
