// The waits on the machine clock: what a service step raises is taken before the
// program runs on, idle() returns at once when a handler ran and otherwise sleeps to
// the machine's next timed event, and a paced transmitter keeps the programmed rate.
// Times are the test platform's virtual microseconds, so each is exact.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/calls/clock.h"
#include "platform/pc/pc_fixture.h"
#include "support/named_cases.h"

namespace pc_test {
namespace {

using test_support::PrintTo;
using pc::UartType;

using Waits = PcTest;

// 8N1 at 38400 bit/s: 10 bits of 26.04 us, each time rounded up to the microsecond.
constexpr uint64_t bit38400 = 27;
constexpr uint64_t character38400 = 261;
constexpr uint64_t biosTick = 54'925;

void setSpeed(uint16_t divisor) {
  platform::outPort(com1 + lcr, 0x83);
  platform::outPort(com1 + dll, static_cast<uint8_t>(divisor & 0xFF));
  platform::outPort(com1 + dlm, static_cast<uint8_t>(divisor >> 8));
  platform::outPort(com1 + lcr, 0x03);
}

uint64_t now() { return platform::machineMicros(); }

TEST_F(Waits, AnInterruptRaisedByAServiceStepIsTakenBeforeTheStepReturns) {
  useUart(UartType::uart16450);
  std::string ring;
  hookReceivingInto(ring);
  out(ier, 0x01);
  line->send("k");
  platform::serviceLines();
  EXPECT_EQ(ring, "k") << "taken before any later platform call";
}

TEST_F(Waits, IdleReturnsWithoutSleepingWhenAHandlerRanAndSleepsOnceItHasBeenSeen) {
  useUart(UartType::uart16450);
  std::string ring;
  hookReceivingInto(ring);
  out(ier, 0x01);
  line->send("k");
  const uint64_t start = now();
  platform::idle();
  EXPECT_EQ(ring, "k");
  EXPECT_EQ(now(), start) << "no time slice given away with the key in the ring";
  EXPECT_TRUE(platform::test::idleDeadlines().empty());
  platform::idle();
  ASSERT_EQ(platform::test::idleDeadlines().size(), 1u) << "nothing new: this one sleeps";
  EXPECT_EQ(platform::test::idleDeadlines().back(), start + biosTick) << "nothing due: one BIOS tick";
}

TEST_F(Waits, AHandlerThatRanInsideAnotherPlatformCallStillStopsTheNextSleep) {
  useUart(UartType::uart16450);
  int entries = 0;
  hookCountingEntries(entries);
  out(ier, 0x01);
  line->send("k");
  platform::serviceLines();  // the handler runs here, where the program cannot look
  ASSERT_EQ(entries, 1);
  const uint64_t start = now();
  platform::idle();
  EXPECT_EQ(now(), start);
}

// The 16550A's FIFO at trigger level 8 raises nothing for one key but the character
// time-out, four character times after the key came: that is when the handler must
// have it, not a time slice later.
TEST_F(Waits, AKeyInTheFifoReachesTheRingAtTheCharacterTimeOut) {
  useUart(UartType::uart16550A);
  std::string ring;
  hookCom1([&] {
    for (uint8_t id = in(iir); (id & 0x01) == 0; id = in(iir)) {
      while (in(lsr) & 0x01) ring.push_back(static_cast<char>(in(rbr)));
    }
    endOfInterrupt();
  });
  setSpeed(3);
  out(fcr, 0x87);  // FIFO on, trigger level 8
  out(ier, 0x01);
  platform::idle();  // settles: nothing pending
  line->send("2");
  const uint64_t keyCame = now();
  int passes = 0;
  while (ring.empty() && passes < 100) {
    platform::idle();
    ++passes;
  }
  EXPECT_EQ(ring, "2");
  EXPECT_EQ(now(), keyCame + 4 * character38400);
  ASSERT_FALSE(platform::test::idleDeadlines().empty());
  EXPECT_EQ(platform::test::idleDeadlines().back(), keyCame + 4 * character38400)
      << "the sleep asked for ends at the time-out";
}

// A wait that names its end sleeps to it in one sleep, and idle() keeps its tick.
TEST_F(Waits, IdleUntilSleepsToTheTimeOfDayItNamesInOneSleep) {
  useUart(UartType::uart16450);
  platform::idleUntil({10, 0, 11, 0});
  EXPECT_EQ(now(), 11'000'000u);
  EXPECT_EQ(platform::test::idleDeadlines(), std::vector<uint64_t>{11'000'000u});
  const platform::TimeOfDay woke = platform::timeOfDay();
  EXPECT_EQ(woke.second, 11);
  EXPECT_EQ(woke.hundredths, 0);
  platform::idle();
  EXPECT_EQ(now(), 11'000'000u + biosTick) << "idle() itself still sleeps one tick";
}

TEST_F(Waits, IdleUntilATimeThatHasPassedOnlyLooks) {
  useUart(UartType::uart16450);
  platform::test::advanceMs(2000);
  platform::idleUntil({10, 0, 1, 0});
  EXPECT_EQ(now(), 2'000'000u);
  platform::idleUntil({10, 0, 2, 0});
  EXPECT_EQ(now(), 2'000'000u) << "nor does the time of day it reads now";
}

TEST_F(Waits, IdleUntilDoesNotSleepPastTheMachinesNextEvent) {
  useUart(UartType::uart16550A);
  std::string ring;
  hookReceivingInto(ring);
  setSpeed(3);
  out(fcr, 0x87);  // FIFO on, trigger level 8: one key raises only the time-out
  out(ier, 0x01);
  platform::idle();  // settles: nothing pending
  line->send("2");
  const uint64_t keyCame = now();
  while (ring.empty() && now() < 11'000'000u) platform::idleUntil({10, 0, 11, 0});
  EXPECT_EQ(ring, "2");
  EXPECT_EQ(now(), keyCame + 4 * character38400) << "the character time-out, not the wait's end";
}

// What the far side or the sysop does while a wait sleeps to its end ends the sleep
// at that moment: the wait looks again at once.
struct WakeCase {
  const char* name;
  std::function<void(lines::ScriptedLine&)> act;
  std::function<bool(lines::ScriptedLine&, const std::string& ring)> seen;
};

class WakesAtOnce : public PcTest, public ::testing::WithParamInterface<WakeCase> {};

TEST_P(WakesAtOnce, ForWhatTheWaitLooksAt) {
  useUart(UartType::uart16550A);
  std::string ring;
  hookReceivingInto(ring);
  out(ier, 0x01);
  line->setCarrier(true);
  line->setCts(false);
  platform::idle();  // settles
  platform::test::at(3000, [this] { GetParam().act(*line); });
  platform::idleUntil({10, 0, 11, 0});
  EXPECT_EQ(now(), 3'000'000u);
  EXPECT_TRUE(GetParam().seen(*line, ring));
  EXPECT_EQ(platform::test::idleDeadlines().back(), 11'000'000u) << "the sleep asked for its end";
}

INSTANTIATE_TEST_SUITE_P(
    Events, WakesAtOnce,
    ::testing::Values(
        WakeCase{"AKey", [](lines::ScriptedLine&) { platform::test::typeKeys("k"); },
                 [](lines::ScriptedLine&, const std::string&) { return platform::keyPressed(); }},
        WakeCase{"AReceivedByte", [](lines::ScriptedLine& far) { far.send("7"); },
                 [](lines::ScriptedLine&, const std::string& ring) { return ring == "7"; }},
        WakeCase{"ACarrierDrop", [](lines::ScriptedLine& far) { far.setCarrier(false); },
                 [](lines::ScriptedLine&, const std::string&) { return (platform::inPort(com1 + msr) & 0x80) == 0; }},
        WakeCase{"CtsComingOn", [](lines::ScriptedLine& far) { far.setCts(true); },
                 [](lines::ScriptedLine&, const std::string&) { return (platform::inPort(com1 + msr) & 0x10) != 0; }},
        WakeCase{"TheCallerHangingUp", [](lines::ScriptedLine& far) { far.hangUp(); },
                 [](lines::ScriptedLine&, const std::string&) { return (platform::inPort(com1 + msr) & 0x80) == 0; }}),
    test_support::caseName);

struct PacedCase {
  const char* name;
  uint16_t divisor;
  uint64_t bitMicros;
  uint64_t characterMicros;
};

class PacedThre : public PcTest, public ::testing::WithParamInterface<PacedCase> {};

// A polled sender: each byte written once LSR shows THRE, idle() between the looks.
TEST_P(PacedThre, ComesBackOneCharacterTimeAfterTheByteBefore) {
  const PacedCase& c = GetParam();
  useUart(UartType::uart16450, {.pace = true});
  setSpeed(c.divisor);
  std::vector<uint64_t> threAt;
  for (char byte : std::string("ABCD")) {
    while ((in(lsr) & 0x20) == 0) platform::idle();
    threAt.push_back(now());
    out(thr, static_cast<uint8_t>(byte));
  }
  while ((in(lsr) & 0x40) == 0) platform::idle();
  const uint64_t allSent = now();
  EXPECT_EQ(line->transmitted(), "ABCD");
  ASSERT_EQ(threAt.size(), 4u);
  // The first byte moves into the shift register a bit time after its write, and THR
  // is free again; each later one waits for the character before it.
  EXPECT_EQ(threAt[1] - threAt[0], c.bitMicros);
  EXPECT_EQ(threAt[2] - threAt[1], c.characterMicros);
  EXPECT_EQ(threAt[3] - threAt[2], c.characterMicros);
  EXPECT_EQ(allSent - threAt[3], 2 * c.characterMicros) << "TEMT at the last stop bit: C's, then D's";
}

INSTANTIATE_TEST_SUITE_P(Speeds, PacedThre,
                         ::testing::Values(PacedCase{"At300", 384, 3334, 33334},
                                           PacedCase{"At2400", 48, 417, 4167},
                                           PacedCase{"At38400", 3, bit38400, character38400},
                                           PacedCase{"At115200", 1, 9, 87}),
                         test_support::caseName);

TEST_F(Waits, DelayLastsItsTimeAndTakesAnInterruptAtItsMoment) {
  useUart(UartType::uart16550A, {.pace = true});
  setSpeed(3);
  uint64_t threSeenAt = 0;
  hookCom1([&] {
    if ((in(iir) & 0x0F) == 0x02) threSeenAt = now();
    endOfInterrupt();
  });
  out(fcr, 0x07);  // the FIFOs on
  out(thr, 'x');   // the shift register takes it a bit time later
  out(thr, 'y');   // ... and this one when 'x' has gone
  const uint64_t start = now();
  out(ier, 0x02);
  platform::delay(5);
  EXPECT_EQ(now(), start + 5000);
  EXPECT_EQ(threSeenAt, start + bit38400 + character38400) << "the FIFO emptied as 'y' moved on";
}

}  // namespace
}  // namespace pc_test
