// The handler's modem status case: it switches the THRE interrupt back on only when
// the transmit ring holds something to send. With nothing queued (polled sending) a
// CTS change must leave IER as it was, even while THR is still full and the enable
// cannot raise THRE at once.
#include "serial/serial_fixture.h"

namespace serial_test {
namespace {

using ModemStatusCase = SerialFixture;

TEST_F(ModemStatusCase, ACtsChangeWithNothingQueuedLeavesTheThreInterruptOff) {
  pc::setPortOptions(1, {.pace = true});
  attachUart(1, pc::UartType::uart16450);
  openCom(1);  // 2400 bit/s: a bit lasts 417 us, a character 4167 us
  const uint8_t ierOpen = ierOf(com1);
  ASSERT_EQ(ierOpen & 0x0A, 0x08) << "modem status on, THRE off";
  platform::outPort(com1, 'a');
  platform::test::advanceMs(1);  // 'a' is shifting
  platform::outPort(com1, 'b');  // and 'b' waits in THR
  line->setCts(false);
  platform::inPort(com1 + 5);  // the next platform call takes the interrupt
  EXPECT_EQ(serialPort.modemStatusEvents, 1);
  EXPECT_EQ(serialPort.txCount, 0);
  EXPECT_EQ(ierOf(com1), ierOpen) << "nothing to send: THRE stays off";
}

}  // namespace
}  // namespace serial_test
