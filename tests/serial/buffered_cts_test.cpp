// Buffered sending under CTS flow control, with the carrier check reading MSR before
// every character as the dual output does: CTS coming back reaches the handler as a
// modem status interrupt, even when the foreground reads MSR first, and the queued
// bytes leave at once.
#include <string>

#include "door_io/carrier.h"
#include "door_state/caller_record.h"
#include "door_state/run_state.h"
#include "serial/serial_fixture.h"
#include "serial/transmit.h"

namespace serial_test {
namespace {

class BufferedCts : public SerialFixture {
 protected:
  void SetUp() override {
    SerialFixture::SetUp();
    startRemoteCaller();
    attachUart(1);
    openCom(1);
    serialPort.bufferedTransmit = true;
  }
  void TearDown() override { endRemoteCaller(); }
};

TEST_F(BufferedCts, CtsBackWhileTheForegroundReadsMsrLetsTheQueuedBytesGo) {
  line->setCts(false);
  platform::idle();  // the handler has seen CTS drop
  sendString("held");
  platform::idle();
  ASSERT_EQ(line->transmitted(), "") << "held back while CTS is low";
  line->setCts(true);
  ASSERT_TRUE(carrierPresent());  // the foreground's MSR read comes first
  for (int pass = 0; pass < 10 && serialPort.txCount != 0; ++pass) platform::idle();
  EXPECT_EQ(line->transmitted(), "held");
  EXPECT_TRUE(serialPort.flowControl);
}

}  // namespace
}  // namespace serial_test
