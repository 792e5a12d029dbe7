#include "door_io/hang_up.h"

#include <ostream>
#include <string>
#include <vector>

#include "door_state/caller_record.h"
#include "door_state/run_state.h"
#include "serial/port_release.h"
#include "serial/rings.h"
#include "serial/serial_fixture.h"
#include "support/named_cases.h"

namespace {

using test_support::PrintTo;

using platform::test::nowMs;

const std::string attempt = "\x01\x01\x01" "ATH\r";

// A Hayes-style modem on the far side: after the third escape byte it may answer
// "0"; on the CR of "ATH" it may drop the carrier.
struct ModemScript {
  bool carrierAtStart = true;
  bool answersZero = false;
  int dropsCarrierOnAttempt = 0;  // 0: keeps it
};

class HangUpFixture : public serial_test::SerialFixture {
 protected:
  std::vector<uint64_t> escapeTimes;
  std::vector<uint64_t> commandTimes;  // when each "A" went out
  std::vector<uint64_t> dtrTimes;
  int dtrChangesBefore = 0;

  void SetUp() override {
    SerialFixture::SetUp();
    startRemoteCaller();
    // A UART without a FIFO hands each byte over at once; with one, a lone reply
    // waits in the FIFO for the character time-out.
    attachUart(1, pc::UartType::uart16450);
    openCom(1);
    dtrChangesBefore = line->dtrChanges();
  }

  void playModem(const ModemScript& script) {
    line->setCarrier(script.carrierAtStart);
    auto line = this->line;
    line->onTransmit([this, line, script, escapes = 0, attempts = 0](uint8_t byte) mutable {
      if (byte == 0x01) {
        escapeTimes.push_back(nowMs());
        if (++escapes % 3 == 0 && script.answersZero) line->send("0");
      } else if (byte == 'A') {
        commandTimes.push_back(nowMs());
      } else if (byte == '\r' && ++attempts == script.dropsCarrierOnAttempt) {
        line->setCarrier(false);
      }
    });
    line->onModemOutputs([this](const lines::ModemOutputs&) { dtrTimes.push_back(nowMs()); });
  }

  void TearDown() override {
    line->onTransmit(nullptr);
    line->onModemOutputs(nullptr);
    closePort(true);
  }
};

struct HangUpCase {
  const char* name;
  ModemScript modem;
  std::string sent;
  bool dtrPulsed;
};

class HangUps : public HangUpFixture, public ::testing::WithParamInterface<HangUpCase> {};

TEST_P(HangUps, SendWhatTheModemNeedsAndNoMore) {
  playModem(GetParam().modem);
  hangUp();
  EXPECT_EQ(line->transmitted(), GetParam().sent);
  EXPECT_EQ(line->dtrChanges() - dtrChangesBefore, GetParam().dtrPulsed ? 2 : 0);
  EXPECT_TRUE(line->dtr());
  EXPECT_TRUE(serialPort.isOpen);  // the hang-up never ends the run itself
}

INSTANTIATE_TEST_SUITE_P(
    Table, HangUps,
    ::testing::Values(HangUpCase{"CarrierAlreadyGone", {false, false, 0}, "", false},
                      HangUpCase{"AnswersAtOnceAndHangsUp", {true, true, 1}, attempt, false},
                      HangUpCase{"CarrierDropsAfterTheFirstAttempt", {true, false, 1}, attempt, false},
                      HangUpCase{"NeverAnswersNeverHangsUp", {true, false, 0}, attempt + attempt, true},
                      HangUpCase{"AnswersButKeepsTheCarrier", {true, true, 0}, attempt + attempt, true}),
    test_support::caseName);

TEST_F(HangUpFixture, AModemThatAnswersAtOnceGetsTheCommandRightAfterTheFirstRead) {
  playModem({true, true, 1});
  const uint64_t start = nowMs();
  hangUp();
  ASSERT_EQ(escapeTimes.size(), 3u);
  ASSERT_EQ(commandTimes.size(), 1u);
  // 100 ms after the quiet line, then the two seconds before the attempt.
  EXPECT_GE(escapeTimes[0] - start, 1100u);
  EXPECT_LE(escapeTimes[0] - start, 2200u);
  EXPECT_EQ(escapeTimes[1] - escapeTimes[0], 20u);
  EXPECT_EQ(escapeTimes[2] - escapeTimes[1], 20u);
  EXPECT_LE(commandTimes[0] - escapeTimes[2], 20u);
}

TEST_F(HangUpFixture, ASilentModemGetsTheCommandAfterTheReplyWait) {
  playModem({true, false, 1});
  hangUp();
  ASSERT_EQ(commandTimes.size(), 1u);
  EXPECT_GE(commandTimes[0] - escapeTimes[2], 1000u);
  EXPECT_LE(commandTimes[0] - escapeTimes[2], 2900u);
}

// The ring is emptied before each escape: a "0" that came in while the door waited
// to start the attempt is no reply to it.
TEST_F(HangUpFixture, AZeroFromBeforeTheEscapeIsNoReply) {
  playModem({true, false, 1});
  auto line = this->line;
  const uint64_t start = nowMs();
  platform::test::at(start + 1000, [line] { line->send("0"); });
  hangUp();
  ASSERT_EQ(escapeTimes.size(), 3u);
  ASSERT_EQ(commandTimes.size(), 1u);
  EXPECT_GT(escapeTimes[0] - start, 1000u);
  EXPECT_GE(commandTimes[0] - escapeTimes[2], 1000u);
}

TEST_F(HangUpFixture, BytesBeforeTheZeroCanHideIt) {
  playModem({true, false, 1});
  auto line = this->line;
  line->onTransmit([this, line, escapes = 0](uint8_t byte) mutable {
    if (byte == 0x01 && ++escapes == 3) line->send("\r\n0");
    if (byte == 'A') commandTimes.push_back(nowMs());
    if (byte == 0x01) escapeTimes.push_back(nowMs());
    if (byte == '\r') line->setCarrier(false);
  });
  hangUp();
  ASSERT_EQ(commandTimes.size(), 1u);
  EXPECT_GE(commandTimes[0] - escapeTimes[2], 1000u);
}

TEST_F(HangUpFixture, AStubbornCarrierGetsHalfASecondWithoutDtr) {
  playModem({true, false, 0});
  hangUp();
  ASSERT_EQ(dtrTimes.size(), 2u);
  EXPECT_EQ(dtrTimes[1] - dtrTimes[0], 500u);
  ASSERT_EQ(commandTimes.size(), 2u);
  EXPECT_LT(commandTimes.back(), dtrTimes[0]);
}

TEST_F(HangUpFixture, TheQuietLineWaitDiscardsWhatKeepsArriving) {
  playModem({false, false, 0});
  line->send("NO CARRIER\r\n", 5000);
  platform::delay(7);  // the first bytes are in the ring
  const uint64_t start = nowMs();
  hangUp();
  EXPECT_FALSE(rxAvailable());
  EXPECT_EQ(line->pendingCount(), 0u);
  EXPECT_GE(nowMs() - start, 50u + 50u + 100u);
  EXPECT_EQ(line->transmitted(), "");
}

// A line that never falls quiet (a byte every 40 ms, for a minute) holds the quiet-line
// wait three seconds at most; the hang-up then goes on while the bytes keep coming.
TEST_F(HangUpFixture, TheQuietLineWaitGivesUpAfterThreeSeconds) {
  playModem({true, true, 1});
  line->send(std::string(1500, 'x'), 40000);
  platform::delay(50);  // the chatter has begun
  const uint64_t start = nowMs();
  hangUp();
  ASSERT_EQ(escapeTimes.size(), 3u);
  ASSERT_EQ(commandTimes.size(), 1u);
  // Three seconds of quiet-line wait, 100 ms, then the two seconds before the attempt.
  EXPECT_GE(escapeTimes[0] - start, 3000u + 100u + 1000u);
  EXPECT_LE(escapeTimes[0] - start, 3000u + 100u + 2000u + 60u);
  EXPECT_GT(line->pendingCount(), 0u) << "the line was still sending";
  EXPECT_FALSE(line->inputs().dcd);
}

TEST_F(HangUpFixture, ModemCommandsEndWithCarriageReturn) {
  sendModemCommand("ATZ");
  sendPaced("");
  EXPECT_EQ(line->transmitted(), "ATZ\r");
}

// A command and its CR are cut to 255 characters together: a command of 255 loses
// its CR rather than overrunning the text.
struct LongCommandCase {
  const char* name;
  std::size_t length;
  bool endsWithCr;
};

class LongModemCommands : public HangUpFixture, public ::testing::WithParamInterface<LongCommandCase> {};

TEST_P(LongModemCommands, AreCutWithTheirCarriageReturn) {
  const std::string command(GetParam().length, 'S');
  sendModemCommand(CountedString(command));
  EXPECT_EQ(line->transmitted(), GetParam().endsWithCr ? command + "\r" : command);
}

INSTANTIATE_TEST_SUITE_P(Table, LongModemCommands,
                         ::testing::Values(LongCommandCase{"RoomForTheCr", 254, true},
                                           LongCommandCase{"NoRoomForTheCr", 255, false}),
                         test_support::caseName);

// The seconds-of-day clock counts whole seconds; a wait across midnight counts on.
struct WaitCase {
  const char* name;
  platform::TimeOfDay start;
  double seconds;
  uint64_t expectedMs;
};

class WaitSeconds : public serial_test::SerialFixture, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(WaitSeconds, CountWholeSecondsOfTheClock) {
  const WaitCase& c = GetParam();
  resetAll({.start = c.start, .idleStepMs = 1});
  const uint64_t start = nowMs();
  waitSeconds(c.seconds);
  EXPECT_NEAR(static_cast<double>(nowMs() - start), static_cast<double>(c.expectedMs), 2.0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WaitSeconds,
    ::testing::Values(WaitCase{"TwoSecondsOnTheSecond", {10, 0, 0, 0}, 2.0, 2000},
                      WaitCase{"ThreeTenthsLastToTheNextSecond", {10, 0, 0, 50}, 0.3, 500},
                      WaitCase{"TwoSecondsAcrossMidnight", {23, 59, 59, 0}, 2.0, 2000},
                      WaitCase{"EightTenthsEndAtMidnight", {23, 59, 59, 90}, 0.8, 100}),
    test_support::caseName);

}  // namespace
