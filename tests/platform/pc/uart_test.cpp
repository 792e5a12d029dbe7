// The UART model's registers against the hardware facts, through the port bus.
#include <string>

#include "platform/pc/pc_fixture.h"
#include "support/named_cases.h"

namespace pc_test {
namespace {

using test_support::PrintTo;

using pc::UartType;
using Uart = PcTest;

// ---------------------------------------------------------------- detection
struct DetectionCase {
  const char* name;
  UartType type;
  // The top two bits tell the FIFO: both set on the 16550A, bit 7 alone on the 16550, none on the
  // older chips. The low bits read 0x01, no interrupt pending.
  uint8_t iirAfterFifoEnable;  // IIR right after FCR = 0x81
  uint8_t scratchReadBack;     // after writing 0x7B to offset 7
};
// PcTest is already a gtest Test, so the parameter comes in through WithParamInterface.
// TestWithParam would bring a second Test base. The other parameterised fixtures below are built
// the same way.
class Detection : public PcTest, public ::testing::WithParamInterface<DetectionCase> {};

TEST_P(Detection, FifoBitsAndScratchTellTheTypes) {
  const DetectionCase& c = GetParam();
  useUart(c.type);
  out(fcr, 0x81);
  EXPECT_EQ(in(iir), c.iirAfterFifoEnable);
  out(scr, 0x7B);
  EXPECT_EQ(in(scr), c.scratchReadBack);
}

// The 8250 has no scratch register, so offset 7 reads as the empty bus, 0xFF. With no UART at all,
// IIR reads 0xFF too, which no real chip gives because its bits 4 and 5 are 0.
INSTANTIATE_TEST_SUITE_P(
    Types, Detection,
    ::testing::Values(DetectionCase{"Uart8250", UartType::uart8250, 0x01, 0xFF},
                      DetectionCase{"Uart16450", UartType::uart16450, 0x01, 0x7B},
                      DetectionCase{"Uart16550", UartType::uart16550, 0x81, 0x7B},
                      DetectionCase{"Uart16550A", UartType::uart16550A, 0xC1, 0x7B},
                      DetectionCase{"NothingThere", UartType::none, 0xFF, 0xFF}),
    test_support::caseName);

TEST_F(Uart, AnEmptyComAddressReadsAllOnesAtEveryOffset) {
  useUart(UartType::none);
  for (uint16_t offset = 0; offset < 8; ++offset) {
    // Zero is the opposite of the expected value, so a register that kept the write would show.
    out(offset, 0x00);
    EXPECT_EQ(in(offset), 0xFF) << "offset " << offset;
  }
}

TEST_F(Uart, The8250ScratchCanShowTheFloatingBusWhenAsked) {
  // With this option the bus keeps the last value written, so an 8250 passes a write-and-read-back
  // test of the scratch register.
  useUart(UartType::uart8250, {.floatingBusHoldsWrite = true});
  out(scr, 0x7B);
  EXPECT_EQ(in(scr), 0x7B);
}

TEST_F(Uart, ResetValuesWithTheLiveInputsInMsr) {
  // The inputs are set before useUart, so the UART powers on with them already high and MSR
  // reports the levels, 0x80 and 0x10, without change bits.
  line->setCarrier(true);
  line->setCts(true);
  useUart(UartType::uart16550A);
  EXPECT_EQ(in(ier), 0x00);
  EXPECT_EQ(in(iir), 0x01);
  EXPECT_EQ(in(lcr), 0x00);
  EXPECT_EQ(in(mcr), 0x00);
  EXPECT_EQ(in(lsr), 0x60);
  EXPECT_EQ(in(msr), 0x90);  // DCD and CTS, no change to report
}

TEST_F(Uart, DivisorLatchSitsBehindDlab) {
  useUart(UartType::uart16450);
  out(lcr, 0x83);
  out(dll, 0x30);
  out(dlm, 0x01);
  out(lcr, 0x03);
  // Offset 1 is the divisor's high byte while LCR bit 7 is set and IER while it is clear. This
  // write must therefore leave the 0x01 in the latch alone, which the last read confirms.
  out(ier, 0x05);
  EXPECT_EQ(in(ier), 0x05);
  out(lcr, 0x83);
  EXPECT_EQ(in(dll), 0x30);
  EXPECT_EQ(in(dlm), 0x01);
}

// ---------------------------------------------------------------- THRE
struct ThreCase {
  const char* name;
  uint8_t fcrValue;
  uint8_t expectedIir;
};
class ThreAtOnce : public PcTest, public ::testing::WithParamInterface<ThreCase> {};

TEST_P(ThreAtOnce, EnablingItWithAnEmptyTransmitterInterruptsAndOneIirReadClearsIt) {
  useUart(UartType::uart16550A);
  out(fcr, GetParam().fcrValue);
  // The transmitter has been empty since power-on, so setting the enable bit is itself the event
  // that raises the interrupt.
  out(ier, 0x02);
  EXPECT_EQ(in(iir), GetParam().expectedIir);
  // No storm: THR is still empty, but the reported THRE interrupt is gone.
  EXPECT_EQ(in(iir) & 0x0F, 0x01);
  // The LSR bit shows the state of THR and is not cleared along with the interrupt.
  EXPECT_EQ(in(lsr) & 0x20, 0x20);
}

INSTANTIATE_TEST_SUITE_P(Fifo, ThreAtOnce,
                         ::testing::Values(ThreCase{"FifoOff", 0x00, 0x02}, ThreCase{"FifoOn", 0x01, 0xC2}),
                         test_support::caseName);

TEST_F(Uart, IirClearsThreOnlyWhenItReportsIt) {
  useUart(UartType::uart16450);
  out(ier, 0x03);
  receive("x");
  // Received data outranks THRE. This read reports the data, so the THRE interrupt must survive it
  // and appear once RBR has been read.
  EXPECT_EQ(in(iir), 0x04);
  EXPECT_EQ(in(rbr), 'x');
  EXPECT_EQ(in(iir), 0x02);
}

TEST_F(Uart, WritingThrClearsThreUntilTheByteMovesOn) {
  // Pacing makes a character take machine time. Unpaced, the byte would be gone before the
  // registers could show it waiting.
  useUart(UartType::uart16450, {.pace = true});
  out(lcr, 0x83);
  // Only the low half of the divisor is written, as the high half is still 0 from power-on.
  out(dll, 12);  // 9600 bit/s: a bit is 105 us, a character 1042 us
  out(lcr, 0x03);
  out(ier, 0x02);
  out(thr, 'a');
  EXPECT_EQ(in(iir), 0x01);
  // Bits 5 and 6 are both clear: the byte is still in THR, so neither THR nor the whole
  // transmitter is empty.
  EXPECT_EQ(in(lsr) & 0x60, 0x00);
  platform::test::advanceMs(1);  // into the shift register: THR empty, shifting
  EXPECT_EQ(in(iir), 0x02);
  EXPECT_EQ(in(lsr) & 0x60, 0x20);
  // 2 ms in all is past the 1042 us of the character, so the shift register is empty as well.
  platform::test::advanceMs(1);
  EXPECT_EQ(in(lsr) & 0x60, 0x60);
  EXPECT_EQ(line->transmitted(), "a");
}

struct ThreWhileFullCase {
  const char* name;
  UartType type;
  uint8_t fcrValue;
  const char* bytes;  // the first moves on, the others wait in THR or the FIFO
  // The 16450 gives 0x01 and 0x02. With the FIFO on, the same causes carry the FIFO bits, 0xC1 and
  // 0xC2.
  uint8_t nothing;    // IIR with nothing pending, and with THRE
  uint8_t thre;
};
class ThreWhileFull : public PcTest, public ::testing::WithParamInterface<ThreWhileFullCase> {};

// 9600 bit/s, paced: each byte lasts 1042 us.
TEST_P(ThreWhileFull, EnablingItArmsNothingUntilTheTransmitterEmpties) {
  const ThreWhileFullCase& c = GetParam();
  useUart(c.type, {.pace = true});
  out(fcr, c.fcrValue);
  out(thr, static_cast<uint8_t>(c.bytes[0]));
  platform::test::advanceMs(1);  // in the shift register now
  // The first byte keeps the shift register busy until 1042 us, so these stay in THR or the FIFO
  // while the interrupt is enabled at 1 ms.
  for (const char* b = c.bytes + 1; *b != '\0'; ++b) out(thr, static_cast<uint8_t>(*b));
  out(ier, 0x02);
  EXPECT_EQ(in(iir), c.nothing) << "bytes still wait: THR is not empty";
  // 6 ms in all. Even the three bytes of the FIFO row need only about 3.1 ms.
  platform::test::advanceMs(5);
  EXPECT_EQ(in(iir), c.thre) << "the last one moved on";
}

INSTANTIATE_TEST_SUITE_P(
    Transmitters, ThreWhileFull,
    ::testing::Values(ThreWhileFullCase{"HoldingRegister", UartType::uart16450, 0x00, "ab", 0x01, 0x02},
                      ThreWhileFullCase{"Fifo", UartType::uart16550A, 0x07, "abc", 0xC1, 0xC2}),
    test_support::caseName);

TEST_F(Uart, RewritingIerRearmsThreByDefaultAndOnlyOnARiseWhenAsked) {
  useUart(UartType::uart16450);
  out(ier, 0x02);
  // Reading IIR consumes the THRE interrupt, so what the next read shows comes from the second IER
  // write.
  in(iir);
  out(ier, 0x02);
  EXPECT_EQ(in(iir), 0x02);

  // Setting the type again powers COM1 on afresh, so the option is tried from the same starting
  // state.
  useUart(UartType::uart16450, {.rearmThreOnEveryIerWrite = false});
  out(ier, 0x02);
  in(iir);
  out(ier, 0x02);
  EXPECT_EQ(in(iir), 0x01);
  // Taking the bit away and setting it again makes the rise that this option asks for.
  out(ier, 0x00);
  out(ier, 0x02);
  EXPECT_EQ(in(iir), 0x02);
}

TEST_F(Uart, SixteenBytesPerThreReachTheLineInFifoModeAndASeventeenthIsDropped) {
  useUart(UartType::uart16550A, {.pace = true});
  out(fcr, 0x07);
  std::string burst;
  for (int i = 0; i < 17; ++i) burst.push_back(static_cast<char>('A' + i));
  // The clock does not move between the writes, so no byte leaves the FIFO to make room. 'A' to
  // 'P' fill it and 'Q' finds it full.
  for (char c : burst) out(thr, static_cast<uint8_t>(c));
  // Sixteen characters at 1042 us take about 16.7 ms, so everything accepted has left by now.
  platform::test::advanceMs(30);
  EXPECT_EQ(in(lsr) & 0x60, 0x60);
  EXPECT_EQ(line->transmitted(), burst.substr(0, 16));
}

TEST_F(Uart, ALineThatTakesNothingHoldsTheTransmitter) {
  useUart(UartType::uart16450);
  line->setAcceptingWrites(false);
  // Two bytes fit while the line refuses: one in the shift register and one in THR. Both are held,
  // and service() offers them again once the line accepts.
  out(thr, 'a');
  out(thr, 'b');
  EXPECT_EQ(in(lsr) & 0x60, 0x00);
  line->setAcceptingWrites(true);
  service();
  EXPECT_EQ(in(lsr) & 0x60, 0x60);
  EXPECT_EQ(line->transmitted(), "ab");
}

// ---------------------------------------------------------------- priorities
TEST_F(Uart, CausesAreReportedInPriorityOrderAndEachClearsItsOwnWay) {
  useUart(UartType::uart16450);
  // Enables all four causes. THRE is pending at once because the transmitter is empty; the other
  // three are prepared on the line and arrive together in one service.
  out(ier, 0x0F);
  line->markNextByte(lines::receivedParityError);
  line->send("p");
  line->setCts(true);
  service();
  // Each cause hides the ones below it until cleared by its own read: LSR for line status, RBR for
  // data, IIR itself for THRE, and MSR for modem status. Swapping these reads would clear a cause
  // before it had been reported.
  EXPECT_EQ(in(iir), 0x06);  // line status
  EXPECT_EQ(in(lsr) & 0x04, 0x04);
  EXPECT_EQ(in(iir), 0x04);  // received data
  EXPECT_EQ(in(rbr), 'p');
  EXPECT_EQ(in(iir), 0x02);  // THR empty, cleared by this read
  EXPECT_EQ(in(iir), 0x00);  // modem status
  // CTS is on, 0x10, and has changed, 0x01.
  EXPECT_EQ(in(msr) & 0x11, 0x11);
  EXPECT_EQ(in(iir), 0x01);
}

TEST_F(Uart, WritingIerReevaluatesWhatIsPending) {
  useUart(UartType::uart16450);
  receive("z");
  EXPECT_EQ(in(iir), 0x01);
  // The byte came in while IER was 0. Enabling the cause later must still report it, not wait for
  // another byte.
  out(ier, 0x01);
  EXPECT_EQ(in(iir), 0x04);
}

// ---------------------------------------------------------------- line status
struct LineErrorCase {
  const char* name;
  uint8_t marks;
  // Added to the resting 0x61 of a waiting byte and an idle transmitter: a parity error reads 0x65
  // first, then 0x61.
  uint8_t lsrBits;
  uint8_t byte;  // what RBR gives
};
class LineErrors : public PcTest, public ::testing::WithParamInterface<LineErrorCase> {};

TEST_P(LineErrors, ShowOnTheFirstLsrReadOnly) {
  const LineErrorCase& c = GetParam();
  useUart(UartType::uart16450);
  out(ier, 0x04);
  // A break brings its own 0x00 character, so it cannot be made by marking the 'q'.
  if (c.marks == lines::receivedBreak) {
    line->sendBreak();
  } else {
    line->markNextByte(c.marks);
    line->send("q");
  }
  service();
  EXPECT_EQ(in(iir), 0x06);
  EXPECT_EQ(in(lsr), 0x61 | c.lsrBits);
  EXPECT_EQ(in(lsr), 0x61);
  // The byte is still unread, but only line status is enabled, so nothing is pending after LSR has
  // been read.
  EXPECT_EQ(in(iir), 0x01);
  EXPECT_EQ(in(rbr), c.byte);
}

INSTANTIATE_TEST_SUITE_P(
    Marks, LineErrors,
    ::testing::Values(LineErrorCase{"Parity", lines::receivedParityError, 0x04, 'q'},
                      LineErrorCase{"Framing", lines::receivedFramingError, 0x08, 'q'},
                      LineErrorCase{"Overrun", lines::receivedAfterOverrun, 0x02, 'q'},
                      LineErrorCase{"Break", lines::receivedBreak, 0x10, 0x00}),
    test_support::caseName);

TEST_F(Uart, WithoutAFifoAnUnreadByteIsOverwrittenAndOverrunSet) {
  // allowOverrun lets the line deliver without waiting for room, which is needed to lose a byte at
  // all.
  useUart(UartType::uart16450, {.allowOverrun = true});
  receive("12");
  EXPECT_EQ(in(lsr), 0x63);
  EXPECT_EQ(in(lsr), 0x61);
  // Without a FIFO the newer byte replaces the older, so '1' is the one lost. A full FIFO does the
  // reverse and keeps what it has.
  EXPECT_EQ(in(rbr), '2');
  EXPECT_EQ(in(lsr) & 0x01, 0x00);
}

TEST_F(Uart, AFullFifoLosesTheSeventeenthByteAndKeepsTheRest) {
  useUart(UartType::uart16550A, {.allowOverrun = true});
  out(fcr, 0x01);
  // Seventeen letters for sixteen places. The 'q' is lost, and bit 1 of LSR reports it beside data
  // ready.
  receive("abcdefghijklmnopq");
  EXPECT_EQ(in(lsr) & 0x03, 0x03);
  std::string read;
  while (in(lsr) & 0x01) read.push_back(static_cast<char>(in(rbr)));
  EXPECT_EQ(read, "abcdefghijklmnop");
}

TEST_F(Uart, ByDefaultTheLineWaitsUntilTheUartHasRoom) {
  useUart(UartType::uart16450);
  receive("12");
  EXPECT_EQ(in(lsr), 0x61);
  EXPECT_EQ(line->pendingCount(), 1u);
  EXPECT_EQ(in(rbr), '1');
  // Reading '1' made the room, but the next byte moves from the line only when the UART is
  // serviced.
  service();
  EXPECT_EQ(in(rbr), '2');
}

TEST_F(Uart, InFifoModeErrorsShowWhenTheirByteReachesTheHead) {
  useUart(UartType::uart16550A);
  out(fcr, 0x01);
  line->send("a");
  line->markNextByte(lines::receivedFramingError);
  line->send("b");
  service();
  EXPECT_EQ(in(lsr), 0xE1);  // bit 7: an errored byte waits; FE not yet, 'a' is at the head
  EXPECT_EQ(in(rbr), 'a');
  // Bit 7 is still set because 'b' has not left the FIFO, and 0x08 is added now that its error is
  // at the head: 0xE1 becomes 0xE9.
  EXPECT_EQ(in(lsr), 0xE9);  // now 'b' with its framing error is next
  EXPECT_EQ(in(rbr), 'b');
  EXPECT_EQ(in(lsr), 0x60);
}

// ---------------------------------------------------------------- FIFO
struct TriggerCase {
  const char* name;
  uint8_t fcrValue;
  int level;
};
class Triggers : public PcTest, public ::testing::WithParamInterface<TriggerCase> {};

TEST_P(Triggers, ReceivedDataIsPendingFromTheTriggerLevelOn) {
  const TriggerCase& c = GetParam();
  useUart(UartType::uart16550A);
  out(fcr, c.fcrValue);
  out(ier, 0x01);
  // One byte short of the level. For level 1 this is an empty string, so the row checks an empty
  // FIFO.
  receive(std::string(c.level - 1, 'x'));
  EXPECT_EQ(in(iir), 0xC1) << "below the trigger";
  receive("y");
  EXPECT_EQ(in(iir), 0xC4);
  // The clock never moves in this test, so the character time-out cannot report the bytes left
  // below the trigger.
  in(rbr);
  EXPECT_EQ(in(iir), 0xC1) << "back below the trigger";
  // Data ready means one byte or more, whatever the trigger. Only with level 1 did the single read
  // empty the FIFO.
  EXPECT_EQ(in(lsr) & 0x01, c.level > 1 ? 0x01 : 0x00);
}

// The top two bits of FCR choose the level: 00, 01, 10 and 11 give 1, 4, 8 and 14. Bit 0 must be
// set in each value to turn the FIFO on.
INSTANTIATE_TEST_SUITE_P(Levels, Triggers,
                         ::testing::Values(TriggerCase{"One", 0x01, 1}, TriggerCase{"Four", 0x41, 4},
                                           TriggerCase{"Eight", 0x81, 8}, TriggerCase{"Fourteen", 0xC1, 14}),
                         test_support::caseName);

TEST_F(Uart, CharacterTimeOutAfterFourCharacterTimesClearedByReading) {
  useUart(UartType::uart16550A);
  out(lcr, 0x83);
  out(dll, 12);  // 9600 bit/s, 8N1: a character is 1042 us
  out(lcr, 0x03);
  // A trigger of 14, so three bytes can be reported only through the time-out.
  out(fcr, 0xC7);
  out(ier, 0x01);
  receive("abc");
  platform::test::advanceMs(4);
  EXPECT_EQ(in(iir), 0xC1) << "4 ms is less than four characters";
  platform::test::advanceMs(1);
  // Four characters take 4168 us, which lies between the 4 ms and 5 ms readings. 0xCC is the
  // time-out cause with the FIFO bits.
  EXPECT_EQ(in(iir), 0xCC);
  EXPECT_EQ(in(rbr), 'a');
  EXPECT_EQ(in(iir), 0xC1);
  // 'b' and 'c' are still unread, so the time-out can come again after another four character
  // times.
  platform::test::advanceMs(5);  // the read restarted the timer
  EXPECT_EQ(in(iir), 0xCC);
}

TEST_F(Uart, TheCharacterTimeOutIsMaskedByIerBit0) {
  useUart(UartType::uart16550A);
  out(fcr, 0xC7);  // 9600 bit/s after power-on: four characters take 4.2 ms
  out(ier, 0x0C);  // line and modem status only
  receive("a");
  platform::test::advanceMs(5);
  EXPECT_EQ(in(iir), 0xC1) << "without bit 0 the time-out raises nothing";
  out(ier, 0x0D);
  EXPECT_EQ(in(iir), 0xCC) << "it was counted all the same";
}

TEST_F(Uart, FcrResetsEmptyTheFifosAndATransmitResetRaisesThre) {
  useUart(UartType::uart16550A);
  out(fcr, 0x01);
  receive("abc");
  out(ier, 0x02);
  // Uses up the THRE raised by enabling it, so the later IIR reads show what the resets do.
  in(iir);
  // Bit 1 empties the receiver only and must not raise THRE. Bit 2, in the 0x05 below, resets the
  // transmitter and does.
  out(fcr, 0x03);
  EXPECT_EQ(in(lsr) & 0x01, 0x00);
  EXPECT_EQ(in(iir), 0xC1);
  out(fcr, 0x05);
  EXPECT_EQ(in(iir), 0xC2);
}

TEST_F(Uart, FcrIsIgnoredWithoutAFifo) {
  useUart(UartType::uart16450, {.allowOverrun = true});
  out(fcr, 0xC1);
  receive("ab");
  // Had FCR turned on a FIFO, both bytes would have fitted and the overrun bit would be clear.
  EXPECT_EQ(in(lsr) & 0x02, 0x02) << "one byte of room: the second overran";
}

// ---------------------------------------------------------------- modem status
struct ModemCase {
  const char* name;
  // A plain function pointer, so the table's lambdas may not capture. The test passes in the
  // fixture's line.
  void (*change)(lines::ScriptedLine&);
  uint8_t delta;
  uint8_t input;
};
class ModemDeltas : public PcTest, public ::testing::WithParamInterface<ModemCase> {};

TEST_P(ModemDeltas, SetOnChangeAndClearedByReadingMsr) {
  const ModemCase& c = GetParam();
  useUart(UartType::uart16450);
  out(ier, 0x08);
  c.change(*line);
  service();
  EXPECT_EQ(in(iir), 0x00);
  // For CTS this reads 0x11, the level with its change bit. Reading clears the change, so the next
  // read gives 0x10 and the interrupt is gone.
  EXPECT_EQ(in(msr), c.delta | c.input);
  EXPECT_EQ(in(msr), c.input);
  EXPECT_EQ(in(iir), 0x01);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ModemDeltas,
    ::testing::Values(ModemCase{"Cts", [](lines::ScriptedLine& l) { l.setCts(true); }, 0x01, 0x10},
                      ModemCase{"Dsr", [](lines::ScriptedLine& l) { l.setDsr(true); }, 0x02, 0x20},
                      ModemCase{"Dcd", [](lines::ScriptedLine& l) { l.setCarrier(true); }, 0x08, 0x80}),
    test_support::caseName);

TEST_F(Uart, RingReportsOnlyItsTrailingEdge) {
  useUart(UartType::uart16450);
  line->setRing(true);
  service();
  // Ring on shows as a level with no change bit. Bit 2 is set when it goes off again, by which
  // time the level is 0.
  EXPECT_EQ(in(msr), 0x40);
  line->setRing(false);
  service();
  EXPECT_EQ(in(msr), 0x04);
}

TEST_F(Uart, ACarrierLostWithTheLineGivesDeltaAndModemStatusInterrupt) {
  // Carrier is on before the UART powers on, so the start leaves no change bit, and the one seen
  // later can only come from the hang-up.
  line->setCarrier(true);
  useUart(UartType::uart16550A);
  out(ier, 0x08);
  line->hangUp();
  service();
  EXPECT_EQ(in(iir), 0x00);
  EXPECT_EQ(in(msr), 0x08);
}

TEST_F(Uart, MsrSeesTheLinesInputsWithoutWaitingForService) {
  useUart(UartType::uart16450);
  line->setCarrier(true);
  // 0x80 for carrier and 0x08 for its change, though service() was never called.
  EXPECT_EQ(in(msr), 0x88);
}

// ---------------------------------------------------------------- modem control, loopback
TEST_F(Uart, DtrAndRtsReachTheLine) {
  useUart(UartType::uart16450);
  out(mcr, 0x03);
  EXPECT_TRUE(line->dtr());
  EXPECT_TRUE(line->rts());
  // RTS and OUT2 without DTR. DTR has then gone on and off, two changes, while RTS went on once
  // and stayed.
  out(mcr, 0x0A);
  EXPECT_FALSE(line->dtr());
  EXPECT_TRUE(line->rts());
  EXPECT_EQ(line->dtrChanges(), 2);
  EXPECT_EQ(line->rtsChanges(), 1);
  EXPECT_EQ(in(mcr), 0x0A);
  out(mcr, 0xFF);
  EXPECT_EQ(in(mcr), 0x1F);  // bits 5-7 read 0
}

TEST_F(Uart, LoopbackFeedsOutputsToInputsAndTheTransmitterToTheReceiver) {
  line->setCarrier(true);
  useUart(UartType::uart16550A);
  out(mcr, 0x03);
  out(mcr, 0x1A);  // LOOP, OUT2, RTS
  // In loopback RTS feeds CTS, 0x10, and OUT2 feeds DCD, 0x80. This read also clears the change
  // bits, so the trailing edge checked below comes from OUT1 alone.
  EXPECT_EQ(in(msr) & 0xF0, 0x90);
  EXPECT_FALSE(line->dtr()) << "the chip holds its outputs inactive in loopback";
  EXPECT_FALSE(line->rts());
  out(mcr, 0x1E);  // OUT1 on: RI
  out(mcr, 0x1A);  // OUT1 off: trailing edge of RI
  EXPECT_EQ(in(msr) & 0x04, 0x04);
  line->send("from the line");
  out(thr, 'L');
  // The line has text waiting and the transmitter has an 'L'. Only the 'L' may reach the receiver,
  // and none of it may reach the line.
  service();
  EXPECT_EQ(in(rbr), 'L');
  EXPECT_EQ(in(lsr) & 0x01, 0x00);
  EXPECT_EQ(line->transmitted(), "");
  out(mcr, 0x03);
  // DTR and RTS are on again but no longer feed the inputs, so only the line's own carrier
  // remains.
  EXPECT_EQ(in(msr) & 0xF0, 0x80) << "out of loopback the line's inputs again";
}

TEST_F(Uart, InLoopbackWhatArrivesFromTheLineIsLost) {
  useUart(UartType::uart16550A);
  out(mcr, 0x10);  // LOOP
  line->send("lost");
  // The service must run while loopback is on, because that is when the arriving bytes are taken
  // and thrown away. The second one checks that none were merely held back.
  service();
  out(mcr, 0x00);
  service();
  EXPECT_EQ(in(lsr) & 0x01, 0x00) << "the line input was disconnected while it came";
  line->send("x");
  service();
  EXPECT_EQ(in(rbr), 'x') << "connected again";
}

// 9600 bit/s 8N1 (the power-on divisor): a character lasts 1042 us.
TEST_F(Uart, ABreakInLoopbackStaysOffTheLineAndReachesTheUartsOwnReceiver) {
  useUart(UartType::uart16450);
  out(mcr, 0x10);
  out(lcr, 0x43);  // break on
  EXPECT_FALSE(line->breakOn()) << "in loopback the line output stays at mark";
  EXPECT_EQ(in(lsr) & 0x11, 0x00) << "a break is told only after a character time of spacing";
  // 2 ms is past the 1042 us of one character, so the receiver has seen a full character of
  // spacing and reports break with data ready.
  platform::test::advanceMs(2);
  EXPECT_EQ(in(lsr) & 0x1F, 0x11) << "BI with its 0x00 character";
  EXPECT_EQ(in(rbr), 0x00);
  out(thr, 'z');  // lost in the spacing line
  platform::test::advanceMs(5);
  service();
  EXPECT_EQ(in(lsr) & 0x11, 0x00) << "one break character for the whole break, and no 'z'";
  out(mcr, 0x00);
  EXPECT_TRUE(line->breakOn()) << "out of loopback the break set in LCR reaches the line";
  out(lcr, 0x03);
  EXPECT_FALSE(line->breakOn());
  // Counted when the break reached the line, not when the bit was set inside loopback.
  EXPECT_EQ(line->breaksSent(), 1);
  EXPECT_EQ(line->transmitted(), "");
}

// ---------------------------------------------------------------- line settings
TEST_F(Uart, OnlyTheWriteThatClearsDlabReachesTheLine) {
  useUart(UartType::uart16550A);
  const lines::FrameFormat before = line->frameFormat();
  out(lcr, 0x80);
  out(dll, 0x30);
  out(dlm, 0x00);
  // The frame bits are already those of 0x1B, but bit 7 is still set, so the half-changed settings
  // must not reach the line.
  out(lcr, 0x9B);
  EXPECT_EQ(line->frameFormatChanges(), 0);
  EXPECT_EQ(line->frameFormat(), before);
  out(lcr, 0x1B);
  EXPECT_EQ(line->frameFormatChanges(), 1);
  // The divisor 0x30 is 48, and 115200 / 48 is 2400. 0x1B stands for eight bits, even parity and
  // one stop bit.
  EXPECT_EQ(line->frameFormat(), (lines::FrameFormat{2400, 8, lines::Parity::even, lines::StopBits::one}));
}

struct FormatCase {
  const char* name;
  uint8_t lcrValue;
  uint16_t divisor;
  lines::FrameFormat expected;
};
class Formats : public PcTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(Formats, LineControlAndDivisorGiveTheFrameFormat) {
  const FormatCase& c = GetParam();
  useUart(UartType::uart16450);
  out(lcr, 0x80);
  out(dll, static_cast<uint8_t>(c.divisor & 0xFF));
  out(dlm, static_cast<uint8_t>(c.divisor >> 8));
  // None of the table's values has bit 7 set, so this write closes the latch and passes the
  // divisor and frame to the line together.
  out(lcr, c.lcrValue);
  EXPECT_EQ(line->frameFormat(), c.expected);
}

using lines::Parity;
using lines::StopBits;
// The speed is 115200 over the divisor: 1047 gives 110.03, kept as 110, and is the only row with a
// high byte. The stop bit setting, 0x04, means one and a half with five data bits and two with
// eight. 0x20 turns odd parity into mark, as in 0x2B, and even into space, as in 0x3B. For the
// zero divisor the speed that stays is the 9600 of power-on.
INSTANTIATE_TEST_SUITE_P(
    Table, Formats,
    ::testing::Values(FormatCase{"EightNoneOne", 0x03, 12, {9600, 8, Parity::none, StopBits::one}},
                      FormatCase{"SevenEvenOne", 0x1A, 96, {1200, 7, Parity::even, StopBits::one}},
                      FormatCase{"EightOddTwo", 0x0F, 1, {115200, 8, Parity::odd, StopBits::two}},
                      FormatCase{"Mark", 0x2B, 3, {38400, 8, Parity::mark, StopBits::one}},
                      FormatCase{"Space", 0x3B, 6, {19200, 8, Parity::space, StopBits::one}},
                      FormatCase{"FiveBitsOneAndAHalfStop", 0x04, 1047, {110, 5, Parity::none, StopBits::oneAndHalf}},
                      // A zero divisor is undefined: the speed stays as it was.
                      FormatCase{"ZeroDivisorKeepsTheSpeed", 0x03, 0, {9600, 8, Parity::none, StopBits::one}}),
    test_support::caseName);

TEST_F(Uart, TheBreakBitHoldsTheLineInBreak) {
  useUart(UartType::uart16450);
  // Bit 6 is the break and the rest is 8N1. Clearing it ends the break, and the pair counts as
  // one.
  out(lcr, 0x43);
  EXPECT_TRUE(line->breakOn());
  out(lcr, 0x03);
  EXPECT_FALSE(line->breakOn());
  EXPECT_EQ(line->breaksSent(), 1);
}

}  // namespace
}  // namespace pc_test
