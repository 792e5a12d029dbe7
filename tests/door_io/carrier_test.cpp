// The carrier check: DCD read from the caller's UART; a lost carrier ends the call.
#include <gtest/gtest.h>

#include <string>

#include "caller_line.h"
#include "door_io/carrier.h"
#include "support/door_run.h"
#include "support/named_cases.h"

namespace {

using test_support::PrintTo;

using door_test::DoorRun;
using namespace door_io_test;

struct PortCase {
  const char* name;
  uint8_t comPort;
  // The answer expected while COM1 alone has carrier; a port number without an address counts as
  // no carrier.
  bool present;
};
class CarrierPresent : public testing::TestWithParam<PortCase> {};

TEST_P(CarrierPresent, ReadsDcdOfTheCallersPortOnly) {
  const PortCase& row = GetParam();
  DoorRun door;
  attachCaller(true);  // COM1 has carrier; the other ports have a UART without it
  for (int com = 2; com <= 4; ++com) pc::setUartType(com, pc::UartType::uart16550A);
  callerRecord.comPort = row.comPort;
  // Starts as the opposite of the expected answer, so the row fails if the program body does not
  // get to set it.
  bool present = !row.present;
  door.runInProgram([&] { present = carrierPresent(); });
  EXPECT_EQ(present, row.present);
}

const PortCase portCases[] = {
    {"Com1WithCarrier", 1, true},
    {"Com2WithoutCarrier", 2, false},
    {"Com4WithoutCarrier", 4, false},
    {"PortZeroHasNoAddress", 0, false},
    {"Port5HasNoAddress", 5, false},
    {"Port255HasNoAddress", 255, false},
};

INSTANTIATE_TEST_SUITE_P(Ports, CarrierPresent, testing::ValuesIn(portCases),
                         test_support::caseName);

// The port is not opened here: the number in callerRecord is enough for carrierPresent to reach
// the UART, and a second call must see the change on the line.
TEST(CarrierPresent, NeedsNoOpenPort) {
  DoorRun door;
  auto line = attachCaller(true);
  callerRecord.comPort = 1;
  bool before = false, after = true;
  door.runInProgram([&] {
    before = carrierPresent();
    line->setCarrier(false);
    // The idle passes give the UART time to take over the line's new state before the second
    // reading.
    for (int pass = 0; pass < 10; ++pass) platform::idle();
    after = carrierPresent();
  });
  EXPECT_TRUE(before);
  EXPECT_FALSE(after);
}

// Port 0 has no address and so no carrier, which means the true can come only from the run being
// local.
TEST(CarrierCheck, LocalRunIsAlwaysTrue) {
  DoorRun door;
  callerRecord.comPort = 0;
  runState.remoteCaller = false;
  bool result = false;
  EXPECT_EQ(door.runInProgram([&] { result = carrierCheck(); }), 0);
  EXPECT_TRUE(result);
}

// The 9 is a marker: it becomes the exit code only if carrierCheck returns. The tests below expect
// 0 instead, which shows that the check itself ended the program.
TEST(CarrierCheck, RemoteWithCarrierGoesOn) {
  DoorRun door;
  attachCaller(true);
  callerRecord.comPort = 1;
  runState.remoteCaller = true;
  bool result = false;
  EXPECT_EQ(door.runInProgram([&] {
    result = carrierCheck();
    platform::endProgram(9);
  }),
            9);
  EXPECT_TRUE(result);
}

TEST(CarrierCheck, RemoteOnCom2WithoutCarrierEndsWithZero) {
  DoorRun door;
  pc::setUartType(2, pc::UartType::uart16550A);
  callerRecord.comPort = 2;
  runState.remoteCaller = true;
  EXPECT_EQ(door.runInProgram([] {
    carrierCheck();
    platform::endProgram(9);
  }),
            0);
  // The run ends without a word on the screen.
  EXPECT_TRUE(door.dosOutput().empty());
}

// Port 7 has no UART address, so a remote run on it is treated like a lost carrier.
TEST(CarrierCheck, RemoteOnAPortOutsideTheTableEndsWithZero) {
  DoorRun door;
  callerRecord.comPort = 7;
  runState.remoteCaller = true;
  EXPECT_EQ(door.runInProgram([] {
    carrierCheck();
    platform::endProgram(9);
  }),
            0);
}

}  // namespace
