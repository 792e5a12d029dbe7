#include <ostream>
#include <string>

#include "serial/rings.h"
#include "serial/serial_fixture.h"
#include "serial/transmit.h"
#include "support/named_cases.h"

namespace serial_test {
namespace {

using test_support::PrintTo;

using Transmit = SerialFixture;

using platform::test::nowMs;

TEST_F(Transmit, AnEmptyTextSendsNothingAndWaitsForNothing) {
  attachUart(1);
  openCom(1);
  line->setCts(false);
  const uint64_t start = nowMs();
  sendString(CountedString());
  EXPECT_EQ(nowMs(), start);
  EXPECT_EQ(line->transmitted(), "");
}

TEST_F(Transmit, WithCtsPresentABytesWaitsOnlyForTheTransmitter) {
  attachUart(1);
  openCom(1);
  const uint64_t start = nowMs();
  sendString("Hi\r\n");
  platform::idle();
  EXPECT_EQ(line->transmitted(), "Hi\r\n");
  EXPECT_LE(nowMs() - start, 10u);
  EXPECT_TRUE(serialPort.flowControl);
}

// How the polled sender waits when the modem holds CTS low from the first byte: what
// ends the wait, when, and whether flow control is still in force afterwards.
struct StallCase {
  const char* name;
  int64_t ctsBackAtMs;   // -1: never
  int64_t keyAtMs;       // -1: none
  int64_t receivedAtMs;  // -1: nothing from the caller
  uint64_t earliestMs, latestMs;
  bool flowControlAfter;
};

class CtsStalls : public SerialFixture, public ::testing::WithParamInterface<StallCase> {};

TEST_P(CtsStalls, EndAsTheSenderPromises) {
  const StallCase& c = GetParam();
  attachUart(1);
  openCom(1);
  line->setCts(false);
  const uint64_t start = nowMs();
  auto line = this->line;
  if (c.ctsBackAtMs >= 0) platform::test::at(start + c.ctsBackAtMs, [line] { line->setCts(true); });
  if (c.keyAtMs >= 0) platform::test::at(start + c.keyAtMs, [] { platform::test::typeKeys("kk"); });
  if (c.receivedAtMs >= 0) platform::test::at(start + c.receivedAtMs, [line] { line->send("r"); });

  uint64_t firstOut = 0;
  line->onTransmit([&firstOut](uint8_t) {
    if (firstOut == 0) firstOut = nowMs();
  });
  sendString("AB");
  const uint64_t done = nowMs();
  line->onTransmit(nullptr);

  EXPECT_EQ(line->transmitted(), "AB");
  EXPECT_GE(firstOut - start, c.earliestMs);
  EXPECT_LE(firstOut - start, c.latestMs);
  EXPECT_EQ(serialPort.flowControl, c.flowControlAfter);
  EXPECT_FALSE(platform::keyPressed());  // keys that ended the wait are thrown away
  if (!c.flowControlAfter) {
    EXPECT_LE(done - firstOut, 10u) << "the second byte waited";
  }
  if (c.receivedAtMs >= 0) {
    EXPECT_TRUE(rxAvailable());
  }
}

// Between its probes CTS can only come back through the line, which wakes the wait:
// so the wait sleeps through the probes that would see it low, in one sleep to the
// end of the 5 s, and the probe's 20 ms follow once CTS is back.
TEST_F(Transmit, ACtsWaitSleepsUntilCtsComesBack) {
  attachUart(1);
  openCom(1);
  line->setCts(false);
  const uint64_t start = nowMs();
  auto line = this->line;
  platform::test::at(start + 3000, [line] { line->setCts(true); });
  const size_t sleepsBefore = platform::test::idleDeadlines().size() + platform::test::otherSleepDeadlines().size();
  sendString("A");
  const size_t sleeps =
      platform::test::idleDeadlines().size() + platform::test::otherSleepDeadlines().size() - sleepsBefore;
  EXPECT_EQ(line->transmitted(), "A");
  EXPECT_EQ(nowMs() - start, 3020u) << "CTS back at 3 s, then the probe's 20 ms";
  EXPECT_LE(sleeps, 3u) << "not one sleep per 20 ms probe";
}

INSTANTIATE_TEST_SUITE_P(
    Table, CtsStalls,
    ::testing::Values(
        // Back within the first wait: out within two probe steps, flow control kept.
        StallCase{"CtsBackAfter3s", 3000, -1, -1, 3000, 3040, true},
        // Back during the 1-s wait.
        StallCase{"CtsBackAfter5500ms", 5500, -1, -1, 5500, 5540, true},
        // Back during the 100-ms steps: flow control is on again.
        StallCase{"CtsBackAfter9s", 9000, -1, -1, 9000, 9120, true},
        // Never back: the sysop's key ends it, flow control stays off.
        StallCase{"KeyAfter8s", -1, 8000, -1, 8000, 8120, false},
        // A key pressed during the first 6 s does not cut that wait short.
        StallCase{"KeyAfter1s", -1, 1000, -1, 6000, 6140, false},
        // Never back: a byte from the caller ends it.
        StallCase{"CallerByteAfter7s", -1, -1, 7000, 7000, 7120, false}),
    test_support::caseName);

TEST_F(Transmit, AfterAStallWithoutCtsLaterTextNoLongerWaits) {
  attachUart(1);
  openCom(1);
  line->setCts(false);
  platform::test::at(nowMs() + 6500, [] { platform::test::typeKeys(" "); });
  sendString("A");
  const uint64_t start = nowMs();
  sendString("more text");
  EXPECT_LE(nowMs() - start, 10u);
  EXPECT_EQ(line->transmitted(), "Amore text");
  EXPECT_FALSE(serialPort.flowControl);
}

// Buffered sending with the modem holding CTS low: the handler holds the queued
// bytes back, so 4090 of them leave room for 5 more.
class BufferedTransmit : public SerialFixture {
 protected:
  const std::string filler = std::string(4090, 'f');

  void fillTheRingWhileCtsIsLow() {
    attachUart(1);
    openCom(1);
    serialPort.bufferedTransmit = true;
    line->setCts(false);
    platform::idle();
    sendBytes(reinterpret_cast<const uint8_t*>(filler.data()), static_cast<uint16_t>(filler.size()));
    ASSERT_EQ(serialPort.txCount, 4090);
  }
};

TEST_F(BufferedTransmit, BlocksWaitForRoomInTheRing) {
  ASSERT_NO_FATAL_FAILURE(fillTheRingWhileCtsIsLow());
  auto line = this->line;
  const uint64_t start = nowMs();
  platform::test::at(start + 1000, [line] { line->setCts(true); });

  sendBytes(reinterpret_cast<const uint8_t*>("0123456789"), 10);
  EXPECT_GE(nowMs() - start, 1000u);
  EXPECT_LT(nowMs() - start, 2000u);
  for (int pass = 0; pass < 1000 && serialPort.txCount != 0; ++pass) platform::idle();
  EXPECT_EQ(line->transmitted(), filler + "0123456789");
  EXPECT_TRUE(serialPort.flowControl);
}

// With CTS held low for good the ring never drains under flow control; the sender
// gives flow control up after the polled sender's 6 s.
TEST_F(BufferedTransmit, GivesFlowControlUpWhenCtsNeverComes) {
  ASSERT_NO_FATAL_FAILURE(fillTheRingWhileCtsIsLow());
  const uint64_t start = nowMs();

  sendBytes(reinterpret_cast<const uint8_t*>("0123456789"), 10);
  EXPECT_GE(nowMs() - start, 6000u);
  EXPECT_LT(nowMs() - start, 7000u);
  EXPECT_FALSE(serialPort.flowControl);
  for (int pass = 0; pass < 1000 && serialPort.txCount != 0; ++pass) platform::idle();
  EXPECT_EQ(line->transmitted(), filler + "0123456789");
}

}  // namespace
}  // namespace serial_test
