// The door's key wait with the driver open on a 16550A at 38400 bit/s: one key from
// the caller raises nothing but the FIFO's character time-out, and the wait has the
// key the moment the UART raises it, not a time slice later.
#include "door_io/key_input.h"
#include "platform/calls/clock.h"
#include "door_state/caller_record.h"
#include "door_state/run_state.h"
#include "serial/serial_fixture.h"

namespace serial_test {
namespace {

// Four characters of 8N1 at 38400 bit/s, each 260.4 us rounded up to the microsecond.
constexpr uint64_t timeOut38400 = 4 * 261;

class CallerKeyWait : public SerialFixture {
 protected:
  void SetUp() override {
    SerialFixture::SetUp();
    startRemoteCaller();  // the wait checks the carrier on COM1
    attachUart(1, pc::UartType::uart16550A);
    openCom(1, 38400);
  }
  void TearDown() override { endRemoteCaller(); }
};

TEST_F(CallerKeyWait, TheWaitHasAKeyInTheFifoAtTheCharacterTimeOut) {
  ASSERT_TRUE(serialPort.is16550A);
  line->send("2");  // taken into the FIFO at the wait's first step
  const uint64_t keyCame = platform::machineMicros();
  EXPECT_EQ(waitForKey("1234", 10), '2');
  EXPECT_EQ(platform::machineMicros(), keyCame + timeOut38400);
}

}  // namespace
}  // namespace serial_test
