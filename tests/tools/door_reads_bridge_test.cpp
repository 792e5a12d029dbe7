// The door itself reads the drop file that quandrel-run writes: the caller record
// holds what the board said, and the run is local or remote as the board's was.
#include <gtest/gtest.h>

#include "bridge/board_caller.h"
#include "door_state/caller_record.h"
#include "run/drop_file.h"
#include "bridge/door_drop_file.h"
#include "run/program.h"
#include "door_state/run_state.h"
#include "share_file/shared_text_file.h"
#include "support/door_run.h"
#include "support/named_cases.h"

namespace {

using test_support::PrintTo;

struct ReadBackCase {
  const char* name;
  board::PortKind portKind;
  int32_t speed;
  // 0 means that the port is not locked and runs at the caller's speed.
  int32_t lockedSpeed;
  bool colour;
  // What the door makes of it.
  bool remote;
  int32_t callerSpeed;
  // What the door opens the port with. It is compared only for remote callers, so the local row's
  // 0 is a mere filler.
  uint16_t portSpeed;
};

class DoorReadsTheBridgesFile : public testing::TestWithParam<ReadBackCase> {};

// Writes the bridge's text as the door's drop file, lets the door's own code find and read it, and
// then inspects the door's global records. This catches a disagreement between writer and reader
// that a comparison of text would miss.
TEST_P(DoorReadsTheBridgesFile, AsTheBoardDescribedTheCaller) {
  const ReadBackCase& row = GetParam();
  board::BoardCaller caller;
  caller.name = "Jane Q Public";
  caller.portKind = row.portKind;
  // The handle and the COM port are both set in every row, so portKind alone must decide which one
  // counts.
  caller.socketHandle = 5;
  caller.comPort = 2;
  caller.speed = row.speed;
  caller.lockedSpeed = row.lockedSpeed;
  caller.securityLevel = 30;
  caller.minutesLeft = 45;
  caller.colour = row.colour;

  door_test::DoorRun door;
  door.writeFile("ZXDOORS.DAT", board::doorDropFileText(caller));
  // The run state is a global, so local mode is cleared before the door's code runs, leaving the
  // drop file to decide remoteCaller.
  runState.localMode = false;
  EXPECT_EQ(door.runInProgram([] {
    findDropFile();
    assignShared(dropFile, runState.dropFileName);
    readDropFile();
  }),
            0);
  EXPECT_EQ(callerRecord.name.str(), "Jane Q Public");
  EXPECT_EQ(callerRecord.securityLevel, 30);
  EXPECT_EQ(callerRecord.timeLimitMinutes, 45);
  EXPECT_EQ(callerRecord.ansiColour, row.colour);
  EXPECT_EQ(runState.remoteCaller, row.remote);
  EXPECT_EQ(callerRecord.callerSpeed, row.callerSpeed);
  EXPECT_GE(callerRecord.line1Value, 0) << "the sysop's status line is drawn";
  if (row.remote) {
    // The door sees the bridge's fixed port number, not the board's COM2.
    EXPECT_EQ(callerRecord.comPort, board::doorComPort);
    EXPECT_EQ(portSpeedToUse(), row.portSpeed);
  }
}

// A telnet caller without a speed gets the nominal one, the locked port keeps 14400 and 38400
// apart, and the local caller's 2400 must reach the door as 0.
const ReadBackCase readBackCases[] = {
    {"TelnetWithoutSpeed", board::PortKind::socket, 0, 0, true, true, board::nominalSpeed, 38400},
    {"TelnetAtTheBoardsSpeed", board::PortKind::socket, 57600, 0, false, true, 57600, 57600},
    {"Stdio", board::PortKind::stdio, 9600, 0, false, true, 9600, 9600},
    {"SerialAtTheCallersSpeed", board::PortKind::serial, 2400, 0, true, true, 2400, 2400},
    {"SerialOnALockedPort", board::PortKind::serial, 14400, 38400, true, true, 14400, 38400},
    {"Local", board::PortKind::local, 2400, 0, true, false, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Callers, DoorReadsTheBridgesFile, testing::ValuesIn(readBackCases),
                         test_support::caseName);

}  // namespace
