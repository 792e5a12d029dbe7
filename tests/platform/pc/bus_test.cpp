// The port bus: devices at their windows, the idle bus everywhere else.
#include "platform/pc/bus.h"

#include <gtest/gtest.h>

#include <array>

#include "platform/pc/pc_fixture.h"

namespace pc_test {
namespace {

// Maps small fake devices on the port bus and checks which addresses reach them. The devices share
// this array, and the unit number added on reading shows which mapping answered. The last test
// goes through platform calls to the machine's own ports instead.
std::array<uint8_t, 4> cells{};
// Offsets index the array unchecked, so a mapped window must not be larger than four ports.
uint8_t readCell(int unit, uint16_t offset) { return static_cast<uint8_t>(cells[offset] + unit); }
void writeCell(int, uint16_t offset, uint8_t value) { cells[offset] = value; }

class Bus : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::clearBus();
    cells = {};
  }
  void TearDown() override { pc::resetMachine(0); }  // the machine's own devices back
};

TEST_F(Bus, AnAddressWithoutADeviceReadsAllOnesAndIgnoresWrites) {
  pc::busWrite(0x300, 0x12);
  EXPECT_EQ(pc::busRead(0x300), 0xFF);
}

TEST_F(Bus, ADeviceSeesOffsetsWithinItsWindowOnly) {
  pc::mapDevice({.base = 0x300, .size = 4, .unit = 0, .read = readCell, .write = writeCell});
  pc::busWrite(0x302, 0x5A);
  EXPECT_EQ(cells[2], 0x5A);
  EXPECT_EQ(pc::busRead(0x302), 0x5A);
  // The window covers 0x300 to 0x303; this address and the next one checked lie just outside its
  // two ends.
  EXPECT_EQ(pc::busRead(0x304), 0xFF);
  EXPECT_EQ(pc::busRead(0x2FF), 0xFF);
}

TEST_F(Bus, AnOverlappingDeviceReplacesTheOldOneAndUnmappingFreesTheWindow) {
  pc::mapDevice({.base = 0x300, .size = 4, .unit = 0, .read = readCell, .write = writeCell});
  pc::mapDevice({.base = 0x302, .size = 2, .unit = 1, .read = readCell, .write = writeCell});
  EXPECT_EQ(pc::busRead(0x300), 0xFF) << "the first device is gone";
  EXPECT_EQ(pc::busRead(0x302), 0x01);  // unit 1 adds one
  pc::unmapDevice(0x302);
  EXPECT_EQ(pc::busRead(0x302), 0xFF);
}

TEST(MachineBus, PortsOutsideThePicsAndComPortsReadAllOnes) {
  platform::test::reset();
  for (uint16_t port : {0x0000, 0x0080, 0x0378, 0x03F7, 0x0400, 0xFFFF}) {
    platform::outPort(port, 0x00);
    EXPECT_EQ(platform::inPort(port), 0xFF) << std::hex << port;
  }
  // 0xB8 is 1011 1000 in binary: IRQ 0, 1, 2 and 6 are open, the other four masked.
  EXPECT_EQ(platform::inPort(0x21), 0xB8) << "the BIOS mask";
}

}  // namespace
}  // namespace pc_test
