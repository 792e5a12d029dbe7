// How the driver's handler ends an interrupt at the two 8259 controllers: the master
// alone for IRQ 0 to 7, the slave first and then the master for IRQ 8 to 15, and not
// at all when it passes the interrupt on.
#include <ostream>
#include <string>
#include <vector>

#include "platform/pc/bus.h"
#include "serial/serial_fixture.h"
#include "support/named_cases.h"

namespace serial_test {
namespace {

using test_support::PrintTo;

// A write to one of the controllers' command ports.
struct CommandWrite {
  uint16_t port;
  uint8_t value;
  bool operator==(const CommandWrite&) const = default;
  friend void PrintTo(const CommandWrite& w, std::ostream* os) {
    *os << std::hex << "0x" << w.port << "<-0x" << int(w.value);
  }
};

std::vector<CommandWrite> commandWrites;

void recordCommandWrite(int unit, uint16_t, uint8_t value) {
  commandWrites.push_back({static_cast<uint16_t>(unit == 0 ? 0x20 : 0xA0), value});
}

// In place of both controllers' command ports, for the length of one handler entry:
// the order of the writes is what the controllers' final state cannot show.
void recordCommandPorts() {
  commandWrites.clear();
  pc::mapDevice({.base = 0x20, .size = 1, .unit = 0, .read = nullptr, .write = recordCommandWrite});
  pc::mapDevice({.base = 0xA0, .size = 1, .unit = 1, .read = nullptr, .write = recordCommandWrite});
}

// The vector's handler before the open: it ends nothing itself.
int previousEntries = 0;
void silentPrevious() { ++previousEntries; }

constexpr CommandWrite masterEoi{0x20, 0x20};
constexpr CommandWrite slaveEoi{0xA0, 0x20};

struct EoiCase {
  const char* name;
  uint16_t irqLine;
  bool chainForeignIrq;
  bool bytePending;  // a received byte for the handler to serve first
  std::vector<CommandWrite> expected;
};

class EndsOfInterrupt : public SerialFixture, public ::testing::WithParamInterface<EoiCase> {};

TEST_P(EndsOfInterrupt, GoToTheControllersOfTheLine) {
  const EoiCase& c = GetParam();
  attachUart(1, pc::UartType::uart16450);
  platform::setVector(com1Vector, silentPrevious);
  openCom(1);
  const platform::InterruptHandler handler = platform::getVector(com1Vector);
  ASSERT_EQ(handler, &standardIsr);
  serialPort.irqLine = c.irqLine;
  serialPort.chainForeignIrq = c.chainForeignIrq;
  previousEntries = 0;

  platform::disableInterrupts();
  if (c.bytePending) {
    line->send("x");
    receiveAll();  // into RBR; with the flag clear nobody takes it
  }
  recordCommandPorts();
  handler();
  platform::enableInterrupts();

  EXPECT_EQ(commandWrites, c.expected);
  EXPECT_EQ(previousEntries, c.chainForeignIrq && !c.bytePending ? 1 : 0);
  EXPECT_EQ(serialPort.rxCount, c.bytePending ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EndsOfInterrupt,
    ::testing::Values(EoiCase{"Irq3", 3, false, false, {masterEoi}},
                      EoiCase{"Irq4", 4, false, false, {masterEoi}},
                      EoiCase{"Irq7", 7, false, false, {masterEoi}},
                      EoiCase{"Irq8", 8, false, false, {slaveEoi, masterEoi}},
                      EoiCase{"Irq10", 10, false, false, {slaveEoi, masterEoi}},
                      EoiCase{"Irq15", 15, false, false, {slaveEoi, masterEoi}},
                      EoiCase{"Irq10AfterServingAByte", 10, false, true, {slaveEoi, masterEoi}},
                      // A cause of its own is served, not passed on, even with chaining on.
                      EoiCase{"Irq4ServedWithChainingOn", 4, true, true, {masterEoi}},
                      // The previous handler acknowledges what it is passed.
                      EoiCase{"PassedOnOnIrq4", 4, true, false, {}},
                      EoiCase{"PassedOnOnIrq10", 10, true, false, {}}),
    test_support::caseName);

// Through the real controllers: IRQ 10 comes in on the slave, behind the master's IR2
// (COM1's adapter jumpered to it). Without both ends of interrupt the second request
// would never be taken.
int slaveEntries = 0;
void countingDriverHandler() {
  ++slaveEntries;
  standardIsr();
}

using SlaveInterrupts = SerialFixture;

TEST_F(SlaveInterrupts, AnInterruptOnTheSlaveIsEndedAtBothControllers) {
  attachUart(1, pc::UartType::uart16450);
  pc::setPortIrq(1, 10);
  openCom(1);
  serialPort.irqLine = 10;
  slaveEntries = 0;
  platform::setVector(0x72, countingDriverHandler);
  platform::outPort(0xA1, static_cast<uint8_t>(platform::inPort(0xA1) & ~0x04));

  for (int pulse = 0; pulse < 2; ++pulse) {
    line->send("x");
    receiveAll();
  }

  EXPECT_EQ(slaveEntries, 2);
  platform::outPort(0xA0, 0x0B);  // the next read gives the in-service register
  EXPECT_EQ(platform::inPort(0xA0), 0);
  platform::outPort(0x20, 0x0B);
  EXPECT_EQ(platform::inPort(0x20), 0);
}

}  // namespace
}  // namespace serial_test
