// Interrupt delivery through the whole machine: UART INTR, OUT2, the PIC, the CPU's
// interrupt flag and the vector table, all reached through platform.h calls.
#include <string>
#include <vector>

#include "platform/pc/pc_fixture.h"
#include "support/named_cases.h"

namespace pc_test {
namespace {

using test_support::PrintTo;

using pc::UartType;
using Interrupts = PcTest;

// Passes a platform call so that a pending interrupt can be taken.
void anyPlatformCall() { platform::inPort(0x80); }

TEST_F(Interrupts, ThreEnabledWithAnEmptyTransmitterInterruptsOnceAndDoesNotStorm) {
  useUart(UartType::uart16550A);
  std::vector<uint8_t> seen;
  hookCom1([&] {
    seen.push_back(in(iir));
    endOfInterrupt();
  });
  out(ier, 0x02);
  for (int i = 0; i < 5; ++i) platform::idle();
  EXPECT_EQ(seen, std::vector<uint8_t>{0x02});
}

TEST_F(Interrupts, TheHandlerRunsWithTheFlagClearAndItComesBackAfter) {
  useUart(UartType::uart16450);
  bool flagInside = true;
  int entries = 0;
  hookCom1([&] {
    flagInside = pc::interruptFlag();
    ++entries;
    in(iir);
    endOfInterrupt();
  });
  out(ier, 0x02);
  anyPlatformCall();
  EXPECT_EQ(entries, 1);
  EXPECT_FALSE(flagInside);
  EXPECT_TRUE(pc::interruptFlag());
}

TEST_F(Interrupts, ALevelHeldHighGivesNoSecondEdge) {
  useUart(UartType::uart16450);
  std::vector<uint8_t> seen;
  // Serves one cause only, as a handler that forgets to loop on IIR would.
  hookCom1([&] {
    const uint8_t id = in(iir);
    seen.push_back(id);
    if (id == 0x04) in(rbr);
    endOfInterrupt();
  });
  line->send("r");
  service();
  out(ier, 0x03);  // RX and THRE pending together
  for (int i = 0; i < 5; ++i) platform::idle();
  EXPECT_EQ(seen, std::vector<uint8_t>{0x04}) << "INTR stayed high for THRE: no new edge";
  EXPECT_EQ(in(iir), 0x02);  // reading it drops INTR
  out(ier, 0x03);            // and re-arming raises it again
  anyPlatformCall();
  EXPECT_EQ(seen, (std::vector<uint8_t>{0x04, 0x02}));
}

// A line changes between two platform calls; the next call reads MSR. The change
// raises its interrupt first, so the handler sees the delta, not the program.
TEST_F(Interrupts, ALineChangeRaisesItsModemStatusInterruptBeforeAReadOfMsrSeesIt) {
  line->setCarrier(true);
  useUart(UartType::uart16450);
  std::vector<uint8_t> seen;
  hookCom1([&] {
    for (uint8_t id = in(iir); (id & 0x01) == 0; id = in(iir)) {
      if ((id & 0x0F) == 0x00) seen.push_back(in(msr));
    }
    endOfInterrupt();
  });
  out(ier, 0x08);
  ASSERT_EQ(in(msr) & 0x8F, 0x80) << "carrier, no change yet";
  line->setCarrier(false);
  const uint8_t read = in(msr);
  EXPECT_EQ(seen, std::vector<uint8_t>{0x08}) << "DDCD, carrier off: the handler had it";
  EXPECT_EQ(read, 0x00) << "the program reads the line as it is, the delta already taken";
}

TEST_F(Interrupts, EnablingReceivedDataWithAByteWaitingInterrupts) {
  useUart(UartType::uart16450);
  int entries = 0;
  hookCountingEntries(entries);
  receive("b");
  anyPlatformCall();
  EXPECT_EQ(entries, 0);
  out(ier, 0x01);
  anyPlatformCall();
  EXPECT_EQ(entries, 1);
}

TEST_F(Interrupts, Out2GatesTheUartOntoTheIrqLine) {
  useUart(UartType::uart16450);
  int entries = 0;
  hookCom1(
      [&] {
        ++entries;
        while ((in(iir) & 0x01) == 0) {
          in(lsr);
          in(msr);
          in(rbr);
        }
        endOfInterrupt();
      },
      0x03);  // DTR and RTS, OUT2 off
  out(ier, 0x0F);
  receive("o");
  for (int i = 0; i < 3; ++i) platform::idle();
  EXPECT_EQ(entries, 0);
  out(mcr, 0x0B);
  anyPlatformCall();
  EXPECT_EQ(entries, 1);
}

struct LoopbackIrqCase {
  const char* name;
  bool raises;
};
class LoopbackIrq : public PcTest, public ::testing::WithParamInterface<LoopbackIrqCase> {};

TEST_P(LoopbackIrq, FollowsTheOption) {
  useUart(UartType::uart16450, {.loopbackRaisesIrq = GetParam().raises});
  int entries = 0;
  hookCom1(
      [&] {
        ++entries;
        in(rbr);
        endOfInterrupt();
      },
      0x18);  // LOOP and OUT2
  out(ier, 0x01);
  out(thr, 'k');
  anyPlatformCall();
  EXPECT_EQ(entries, GetParam().raises ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Options, LoopbackIrq,
                         ::testing::Values(LoopbackIrqCase{"Delivered", true}, LoopbackIrqCase{"Held", false}),
                         test_support::caseName);

TEST_F(Interrupts, TwoUartsShareIrq4AndOneLoweringItsRequestKeepsTheOther) {
  auto line3 = std::make_shared<lines::ScriptedLine>();
  useUart(UartType::uart16450);
  useUart(UartType::uart16450, {}, 3, line3);
  std::vector<std::string> served;
  hookCom1([&] {
    // Polls both ports until neither has a cause left.
    for (bool any = true; any;) {
      any = false;
      for (uint16_t base : {com1, com3}) {
        if ((in(iir, base) & 0x01) == 0) {
          served.push_back(std::string(1, static_cast<char>(in(rbr, base))));
          any = true;
        }
      }
    }
    endOfInterrupt();
  });
  out(mcr, 0x08, com3);
  out(ier, 0x01);
  out(ier, 0x01, com3);
  platform::outPort(masterMask, static_cast<uint8_t>(platform::inPort(masterMask) | 0x10));
  line->send("1");
  service();
  // COM3 raises and lowers its request while COM1 holds the line.
  out(ier, 0x02, com3);
  in(iir, com3);
  out(ier, 0x01, com3);
  platform::outPort(masterMask, static_cast<uint8_t>(platform::inPort(masterMask) & ~0x10));
  anyPlatformCall();
  EXPECT_EQ(served, std::vector<std::string>{"1"});
  line3->send("3");
  service();
  anyPlatformCall();
  EXPECT_EQ(served, (std::vector<std::string>{"1", "3"}));
}

TEST_F(Interrupts, AMaskedIrqIsDeliveredOnceWhenUnmasked) {
  useUart(UartType::uart16450);
  int entries = 0;
  hookCountingEntries(entries);
  platform::outPort(masterMask, static_cast<uint8_t>(platform::inPort(masterMask) | 0x10));
  out(ier, 0x01);
  receive("m");
  for (int i = 0; i < 3; ++i) platform::idle();
  EXPECT_EQ(entries, 0);
  platform::outPort(masterMask, static_cast<uint8_t>(platform::inPort(masterMask) & ~0x10));
  for (int i = 0; i < 3; ++i) platform::idle();
  EXPECT_EQ(entries, 1);
}

TEST_F(Interrupts, AnIrqWhileTheFlagIsClearIsTakenOnceAtTheEnable) {
  useUart(UartType::uart16450);
  int entries = 0;
  hookCountingEntries(entries);
  out(ier, 0x01);
  platform::disableInterrupts();
  receive("f");
  for (int i = 0; i < 3; ++i) platform::idle();
  EXPECT_EQ(entries, 0);
  platform::enableInterrupts();
  EXPECT_EQ(entries, 1) << "taken within the enable";
  for (int i = 0; i < 3; ++i) platform::idle();
  EXPECT_EQ(entries, 1);
}

TEST_F(Interrupts, AHandlerWithoutEndOfInterruptBlocksItsIrqUntilTheEnd) {
  useUart(UartType::uart16450);
  int entries = 0;
  hookCom1([&] {
    ++entries;
    in(rbr);
  });
  out(ier, 0x01);
  receive("1");
  anyPlatformCall();
  receive("2");
  anyPlatformCall();
  EXPECT_EQ(entries, 1) << "IRQ 4 is still in service";
  endOfInterrupt();
  anyPlatformCall();
  EXPECT_EQ(entries, 2) << "the edge of byte 2 waited in IRR";
}

// A handler that does its part and passes the interrupt on, as a driver whose UART
// did not raise it does.
int chainedEntries = 0;
platform::InterruptHandler previous = nullptr;
void chainingHandler() {
  ++chainedEntries;
  platform::inPort(com1 + rbr);
  previous();
}

TEST_F(Interrupts, AHandlerChainsToTheBiosWhichEndsTheUnclaimedInterruptAndMasksIt) {
  useUart(UartType::uart16450);
  chainedEntries = 0;
  previous = platform::getVector(com1Vector);
  platform::setVector(com1Vector, chainingHandler);
  EXPECT_EQ(platform::getVector(com1Vector), &chainingHandler);
  out(mcr, 0x08);
  platform::outPort(masterMask, static_cast<uint8_t>(platform::inPort(masterMask) & ~0x10));
  out(ier, 0x01);
  receive("1");
  anyPlatformCall();
  EXPECT_EQ(chainedEntries, 1);
  platform::outPort(masterCommand, 0x0B);
  EXPECT_EQ(platform::inPort(masterCommand), 0x00) << "the BIOS handler sent the EOI";
  EXPECT_EQ(platform::inPort(masterMask) & 0x10, 0x10) << "and masked the IRQ nobody claimed";
  receive("2");
  anyPlatformCall();
  EXPECT_EQ(chainedEntries, 1) << "masked: the second byte waits";
  platform::outPort(masterMask, static_cast<uint8_t>(platform::inPort(masterMask) & ~0x10));
  anyPlatformCall();
  EXPECT_EQ(chainedEntries, 2) << "until a program unmasks the IRQ";
  platform::setVector(com1Vector, previous);
  EXPECT_EQ(platform::getVector(com1Vector), previous);
}

TEST_F(Interrupts, TheBiosHandlerWithNothingInServiceLeavesTheControllersAlone) {
  const uint8_t masterBefore = platform::inPort(masterMask);
  const uint8_t slaveBefore = platform::inPort(0xA1);
  platform::getVector(0x0F)();  // a software INT 0Fh: no IRQ 7 in service
  EXPECT_EQ(platform::inPort(masterMask), masterBefore);
  EXPECT_EQ(platform::inPort(0xA1), slaveBefore);
}

// NOTE: the model's choice for a request that rises and falls while the CPU's flag is
// clear: nothing is taken when the flag comes back, neither the IRQ nor a spurious
// IRQ 7 (see pic.h).
int spuriousEntries = 0;
void countSpurious() { ++spuriousEntries; }

TEST_F(Interrupts, ARequestThatRisesAndFallsWhileTheFlagIsClearLeavesNothingAtTheEnable) {
  useUart(UartType::uart16450);
  int entries = 0;
  hookCom1([&] {
    ++entries;
    in(iir);
    endOfInterrupt();
  });
  spuriousEntries = 0;
  platform::setVector(0x0F, countSpurious);
  platform::outPort(masterMask, static_cast<uint8_t>(platform::inPort(masterMask) & ~0x80));
  platform::disableInterrupts();
  out(ier, 0x02);  // THRE: INTR rises
  ASSERT_EQ(in(iir), 0x02);  // the read that reports THRE clears it: INTR falls
  platform::enableInterrupts();
  anyPlatformCall();
  EXPECT_EQ(entries, 0);
  EXPECT_EQ(spuriousEntries, 0);
}

// IRQ 10 on the slave: a handler that ends the interrupt at the slave only leaves the
// master's IR2 in service; the BIOS handler ends it at both. COM1's adapter is
// jumpered to IRQ 10, its THRE interrupt the source of each edge.
int slaveEntries = 0;
bool slaveHandlerEndsMaster = false;
void slaveHandler() {
  ++slaveEntries;
  platform::outPort(0xA0, 0x20);
  if (slaveHandlerEndsMaster) platform::outPort(0x20, 0x20);
}

// COM1 wired to IRQ 10 with OUT2 on: the UART drives the slave's IR2.
void wireCom1ToIrq10() {
  pc::setPortIrq(1, 10);
  platform::outPort(com1 + mcr, 0x08);
}

// A rising edge on IRQ 10: COM1's THRE interrupt switched off and on again (the
// transmitter is empty, so enabling it raises INTR at once).
void pulseIrq10() {
  platform::outPort(com1 + ier, 0x00);
  platform::outPort(com1 + ier, 0x02);
  anyPlatformCall();
}

TEST_F(Interrupts, APortWiredToAnotherLineRaisesThatLineAndLeavesItsOwnLow) {
  useUart(UartType::uart16450);
  wireCom1ToIrq10();
  platform::outPort(0xA1, 0xFB);
  platform::outPort(masterMask, static_cast<uint8_t>(platform::inPort(masterMask) & ~0x10));
  platform::disableInterrupts();
  out(ier, 0x02);
  platform::outPort(0x20, 0x0A);  // the next read gives the request register
  platform::outPort(0xA0, 0x0A);
  EXPECT_EQ(platform::inPort(0x20) & 0x10, 0) << "IRQ 4 stays low";
  EXPECT_EQ(platform::inPort(0xA0), 0x04) << "IRQ 10 is requested";
  platform::enableInterrupts();
}

TEST_F(Interrupts, Irq10NeedsTheEndOfInterruptAtTheSlaveAndThenTheMaster) {
  useUart(UartType::uart16450);
  wireCom1ToIrq10();
  slaveEntries = 0;
  slaveHandlerEndsMaster = false;
  platform::setVector(0x72, slaveHandler);
  platform::outPort(0xA1, 0xFB);
  pulseIrq10();
  pulseIrq10();
  EXPECT_EQ(slaveEntries, 1) << "the master's IR2 is still in service";
  platform::outPort(0x20, 0x20);
  anyPlatformCall();
  EXPECT_EQ(slaveEntries, 2) << "the request that waited in the slave is taken now";
  platform::outPort(0x20, 0x20);  // the second entry, too, ended it at the slave only
  slaveHandlerEndsMaster = true;
  pulseIrq10();
  pulseIrq10();
  EXPECT_EQ(slaveEntries, 4);
}

int biosChainEntries = 0;
platform::InterruptHandler biosIrq10 = nullptr;
void countingThenBios() {
  ++biosChainEntries;
  biosIrq10();
}

TEST_F(Interrupts, TheBiosHandlerOfASlaveIrqEndsItAtBothControllersAndMasksItAtTheSlave) {
  useUart(UartType::uart16450);
  wireCom1ToIrq10();
  biosChainEntries = 0;
  biosIrq10 = platform::getVector(0x72);
  ASSERT_NE(biosIrq10, platform::getVector(0x60)) << "a hardware vector has a handler of its own";
  platform::setVector(0x72, countingThenBios);
  platform::outPort(0xA1, 0xFB);
  pulseIrq10();
  EXPECT_EQ(biosChainEntries, 1);
  platform::outPort(0x20, 0x0B);
  platform::outPort(0xA0, 0x0B);
  EXPECT_EQ(platform::inPort(0x20), 0x00);
  EXPECT_EQ(platform::inPort(0xA0), 0x00);
  EXPECT_EQ(platform::inPort(0xA1), 0xFF) << "IRQ 10 masked at the slave";
  EXPECT_EQ(platform::inPort(masterMask) & 0x04, 0x00) << "the cascade stays open";
  pulseIrq10();
  EXPECT_EQ(biosChainEntries, 1);
}

}  // namespace
}  // namespace pc_test
