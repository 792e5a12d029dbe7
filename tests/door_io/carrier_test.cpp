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

// One port number to ask about and the answer expected for it. The test wires every row alike,
// with carrier on COM1 alone, so only the number decides.
struct PortCase {
  const char* name;
  uint8_t comPort;
  bool present;
};
class CarrierPresent : public testing::TestWithParam<PortCase> {};

TEST_P(CarrierPresent, ReadsDcdOfTheCallersPortOnly) {
  const PortCase& row = GetParam();
  DoorRun door;
  attachCaller(true);  // COM1 has carrier; the other ports have a UART without it
  for (int com = 2; com <= 4; ++com) pc::setUartType(com, pc::UartType::uart16550A);
  callerRecord.comPort = row.comPort;
  // Starts as the opposite of the expected answer, so a row cannot pass if the check never assigns
  // its result.
  bool present = !row.present;
  door.runInProgram([&] { present = carrierPresent(); });
  EXPECT_EQ(present, row.present);
}

// 0 and 5 lie just outside COM1-COM4 and 255 is the largest value the byte holds; each must answer
// false.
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

// The line is attached but openCallerPort is not called, so the answer cannot depend on the serial
// driver having opened the port.
TEST(CarrierPresent, NeedsNoOpenPort) {
  DoorRun door;
  auto line = attachCaller(true);
  callerRecord.comPort = 1;
  bool before = false, after = true;
  door.runInProgram([&] {
    before = carrierPresent();
    line->setCarrier(false);
    // The UART takes over the line's new state as time passes, so the second check comes after
    // some idle passes.
    for (int pass = 0; pass < 10; ++pass) platform::idle();
    after = carrierPresent();
  });
  EXPECT_TRUE(before);
  EXPECT_FALSE(after);
}

// What is wired to the ports before the check.
enum class Wiring : uint8_t { nothing, callerWithCarrierOnCom1, uartWithoutCarrierOnCom2 };

// The caller and the wiring that carrierCheck meets, and whether it should return.
struct CheckCase {
  const char* name;
  bool remote;
  uint8_t comPort;
  Wiring wiring;
  bool goesOn;  // else the call ends, with exit code 0 and nothing written
};
class CarrierCheck : public testing::TestWithParam<CheckCase> {};

TEST_P(CarrierCheck, GoesOnWhileTheCallerIsThereAndElseEndsTheCallSilently) {
  const CheckCase& row = GetParam();
  DoorRun door;
  if (row.wiring == Wiring::callerWithCarrierOnCom1) attachCaller(true);
  if (row.wiring == Wiring::uartWithoutCarrierOnCom2) pc::setUartType(2, pc::UartType::uart16550A);
  callerRecord.comPort = row.comPort;
  runState.remoteCaller = row.remote;
  bool result = false;
  const int exitCode = door.runInProgram([&] {
    result = carrierCheck();
    // Reached only when carrierCheck returns: exit code 9 means the run went on, 0 that the check
    // ended it.
    platform::endProgram(9);
  });
  EXPECT_EQ(exitCode, row.goesOn ? 9 : 0);
  // When the check ends the program, the assignment never happens and result keeps its initial
  // false.
  EXPECT_EQ(result, row.goesOn);
  EXPECT_TRUE(door.dosOutput().empty());
}

// The local row has port 0 and nothing wired, so it passes only if a local run is let through
// without carrier.
const CheckCase checkCases[] = {
    {"LocalRunIsAlwaysTrue", false, 0, Wiring::nothing, true},
    {"RemoteWithCarrierGoesOn", true, 1, Wiring::callerWithCarrierOnCom1, true},
    {"RemoteOnCom2WithoutCarrierEndsWithZero", true, 2, Wiring::uartWithoutCarrierOnCom2, false},
    {"RemoteOnAPortOutsideTheTableEndsWithZero", true, 7, Wiring::nothing, false},
};

INSTANTIATE_TEST_SUITE_P(Callers, CarrierCheck, testing::ValuesIn(checkCases), test_support::caseName);

}  // namespace
