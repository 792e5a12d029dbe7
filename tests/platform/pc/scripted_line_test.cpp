// The scripted line as door tests use it: timed bytes, marks, RTS, what it records.
#include "support/scripted_line.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/calls/clock.h"
#include "platform/pc/pc_fixture.h"

namespace pc_test {
namespace {

using lines::ReadResult;
using lines::Received;
using lines::ScriptedLine;

// These tests read the line directly against the machine clock, with no UART between, except the
// last one, which attaches a second line to COM1. The platform reset gives each test a fresh clock
// and machine.
class Scripted : public ::testing::Test {
 protected:
  void SetUp() override { platform::test::reset(); }
  ScriptedLine line;

  // Takes what is due at the present machine time and moves no time itself. It stops at the first
  // result other than good, so an empty string can mean a byte not yet due, a held line or a
  // closed one.
  std::string drain() {
    std::string got;
    Received r;
    while (line.read(r, platform::machineMicros()) == ReadResult::good) got.push_back(static_cast<char>(r.byte));
    return got;
  }
};

TEST_F(Scripted, BytesWithAGapBecomeAvailableOneGapAfterAnother) {
  // The gap is in microseconds and comes before the first byte too: 'a' is due at 2 ms and 'b' at
  // 4 ms, so the read at 3 ms finds nothing.
  line.send("ab", 2000);
  EXPECT_EQ(drain(), "");
  platform::test::advanceMs(2);
  EXPECT_EQ(drain(), "a");
  platform::test::advanceMs(1);
  EXPECT_EQ(drain(), "");
  platform::test::advanceMs(1);
  EXPECT_EQ(drain(), "b");
}

TEST_F(Scripted, AMarkGoesWithTheNextByteOnly) {
  line.markNextByte(lines::receivedFramingError);
  line.send("xy");
  Received r;
  ASSERT_EQ(line.read(r, platform::machineMicros()), ReadResult::good);
  EXPECT_EQ(r.marks, lines::receivedFramingError);
  ASSERT_EQ(line.read(r, platform::machineMicros()), ReadResult::good);
  EXPECT_EQ(r.marks, 0);
  // A break arrives as a 0x00 character carrying its own mark, with no call to markNextByte.
  line.sendBreak();
  ASSERT_EQ(line.read(r, platform::machineMicros()), ReadResult::good);
  EXPECT_EQ(r.byte, 0x00);
  EXPECT_EQ(r.marks, lines::receivedBreak);
}

TEST_F(Scripted, HonouringRtsHoldsBytesWhileItIsOff) {
  line.setHonourRts(true);
  line.send("r");
  EXPECT_EQ(drain(), "");
  // RTS starts off. Turning it on releases the queued byte, which was held and not lost.
  line.setModemOutputs({.dtr = true, .rts = true}, platform::machineMicros());
  EXPECT_EQ(drain(), "r");
}

TEST_F(Scripted, AHangUpDropsCarrierAndClosesTheLine) {
  line.setCarrier(true);
  line.send("lost");
  line.hangUp();
  EXPECT_TRUE(line.isClosed());
  Received r;
  // Closed is reported at once, not after the queued bytes have been read.
  EXPECT_EQ(line.read(r, platform::machineMicros()), ReadResult::closed);
  EXPECT_FALSE(line.modemInputs().dcd);
  EXPECT_EQ(line.pendingCount(), 0u) << "what was queued went with the caller";
}

TEST_F(Scripted, RecordsWhatTheUartDidAndCountsChanges) {
  std::string reacted;
  line.onTransmit([&](uint8_t b) { reacted.push_back(static_cast<char>(b)); });
  int outputCalls = 0;
  line.onModemOutputs([&](const lines::ModemOutputs&) { ++outputCalls; });
  const uint8_t bytes[] = {'O', 'K'};
  EXPECT_EQ(line.write(bytes, platform::machineMicros()), 2u);
  // Taking the text empties this view, so a second call gives nothing, while transmitted() keeps
  // the full record.
  EXPECT_EQ(line.takeTransmitted(), "OK");
  EXPECT_EQ(line.takeTransmitted(), "");
  EXPECT_EQ(line.transmitted(), "OK");
  EXPECT_EQ(reacted, "OK");

  line.setFrameFormat({});  // the first format given is the start, not a change
  line.setFrameFormat({});
  line.setFrameFormat({.bitsPerSecond = 2400});
  EXPECT_EQ(line.frameFormatChanges(), 1);
  line.setModemOutputs({.dtr = true, .rts = false}, platform::machineMicros());
  line.setModemOutputs({.dtr = true, .rts = false}, platform::machineMicros());
  line.setModemOutputs({.dtr = false, .rts = true}, platform::machineMicros());
  // Both outputs start off. DTR goes on, is repeated, then goes off: two changes. RTS changes
  // once, in the third call. The repeated call changes nothing and does not reach the callback
  // either, hence two calls for three settings.
  EXPECT_EQ(line.dtrChanges(), 2);
  EXPECT_EQ(line.rtsChanges(), 1);
  EXPECT_EQ(outputCalls, 2);
}

TEST_F(Scripted, AModemScriptedOnTransmitAnswersThroughTheUart) {
  auto modem = std::make_shared<ScriptedLine>();
  std::string command;
  modem->onTransmit([&](uint8_t b) {
    command.push_back(static_cast<char>(b));
    // The answer is queued from inside the transmit callback, while the UART is still handing over
    // the command, so the line must accept a send at that moment.
    if (b == '\r') modem->send("0\r");
  });
  pc::attachLine(1, modem);
  pc::setUartType(1, pc::UartType::uart16550A);
  for (char c : std::string("ATH\r")) platform::outPort(com1 + thr, static_cast<uint8_t>(c));
  platform::serviceLines();
  std::string answer;
  while (platform::inPort(com1 + lsr) & 0x01) {
    answer.push_back(static_cast<char>(platform::inPort(com1 + rbr)));
    // The FIFO was never enabled, so the UART has room for one byte. The '\r' stays on the line
    // until the '0' has been read and the line is serviced again.
    platform::serviceLines();
  }
  EXPECT_EQ(command, "ATH\r");
  EXPECT_EQ(answer, "0\r");
}

}  // namespace
}  // namespace pc_test
