#include <ostream>
#include <string>
#include <vector>

#include "serial/rings.h"
#include "serial/serial_fixture.h"
#include "support/named_cases.h"

namespace serial_test {
namespace {

using test_support::PrintTo;

using Rings = SerialFixture;

// Repeats the 23 letters A to W. Since 23 does not divide the ring size of 4096, text shifted by a
// whole ring would not match: 4096 % 23 is 2, so the byte at offset 4096 is 'C' and not 'A'.
std::string patternOf(size_t count) {
  std::string bytes;
  for (size_t i = 0; i < count; ++i) bytes.push_back(static_cast<char>('A' + i % 23));
  return bytes;
}

TEST_F(Rings, TheByteThatFindsTheRingFullIsLost) {
  attachUart(1);
  openCom(1);
  // One byte more than the ring can hold, as it takes 4095 at most.
  const std::string sent = patternOf(4096);
  line->send(sent);
  receiveAll();

  EXPECT_EQ(serialPort.rxCount, 4095);
  // The lost byte is counted here too: rxBytes counts arrivals, rxCount the bytes waiting in the
  // ring.
  EXPECT_EQ(serialPort.rxBytes, 4096);
  std::string read;
  while (rxAvailable()) read.push_back(static_cast<char>(readByte()));
  EXPECT_EQ(read, sent.substr(0, 4095));
  EXPECT_EQ(serialPort.rxCount, 0);
}

TEST_F(Rings, RtsDropsAtTheHighWaterMarkAndRisesAtTheLowOne) {
  attachUart(1);
  openCom(1);
  // One byte below the high water mark, so RTS must still be up; the single byte sent next brings
  // the count to 3995 and drops it.
  line->send(patternOf(3994));
  receiveAll();
  EXPECT_TRUE(line->rts());
  EXPECT_TRUE(serialPort.rtsRaised);

  line->send("x");
  receiveAll();
  EXPECT_EQ(serialPort.rxCount, 3995);
  EXPECT_FALSE(line->rts());
  EXPECT_FALSE(serialPort.rtsRaised);

  // 3995 - 399 leaves 3596, one above the low mark, and the next read reaches 3595 and raises RTS.
  // The 400 bytes between the marks keep RTS from switching at every byte around a single limit.
  for (int i = 0; i < 399; ++i) readByte();
  EXPECT_EQ(serialPort.rxCount, 3596);
  EXPECT_FALSE(line->rts());
  readByte();
  EXPECT_EQ(serialPort.rxCount, 3595);
  EXPECT_TRUE(line->rts());
  EXPECT_TRUE(serialPort.rtsRaised);
}

TEST_F(Rings, WithoutFlowControlRtsNeverMoves) {
  attachUart(1);
  openCom(1);
  serialPort.flowControl = false;
  // Taken after the open, so that only changes during the transfer count. The 4000 bytes sent go
  // past the high water mark of 3995.
  const int changes = line->rtsChanges();
  line->send(patternOf(4000));
  receiveAll();
  while (rxAvailable()) readByte();
  EXPECT_TRUE(line->rts());
  EXPECT_EQ(line->rtsChanges(), changes);
  EXPECT_EQ(serialPort.rxBytes, 4000);
}

TEST_F(Rings, FlushReceiveEmptiesTheRingAndRaisesRts) {
  attachUart(1);
  openCom(1);
  line->send(patternOf(4000));
  receiveAll();
  ASSERT_FALSE(line->rts());
  flushReceive();
  EXPECT_FALSE(rxAvailable());
  EXPECT_EQ(serialPort.rxCount, 0);
  EXPECT_TRUE(line->rts());
  EXPECT_TRUE(serialPort.rtsRaised);
}

// The driver raises RTS on a flush whether or not flow control is on: RTS may have
// been left off by whatever used the port before.
TEST_F(Rings, FlushReceiveRaisesRtsWithoutFlowControlToo) {
  attachUart(1);
  openCom(1);
  serialPort.flowControl = false;
  // Clears the RTS bit in the modem control register directly, behind the driver's back.
  platform::outPort(com1 + 4, static_cast<uint8_t>(mcrOf(com1) & ~0x02));
  ASSERT_FALSE(line->rts());
  flushReceive();
  EXPECT_TRUE(line->rts());
  EXPECT_TRUE(serialPort.rtsRaised);
}

// One entry of the handler as a wrapper around it on the vector sees it: the bytes it
// wrote and whether the THRE interrupt was left on.
struct Entry {
  uint16_t sent;
  bool threOn;
  bool operator==(const Entry&) const = default;
};
std::vector<Entry> entries;
platform::InterruptHandler wrapped = nullptr;
void recordingHandler() {
  const bool threBefore = (platform::inPort(serialPort.ierReg) & 0x02) != 0;
  const uint16_t before = serialPort.txBytes;
  wrapped();
  const bool threAfter = (platform::inPort(serialPort.ierReg) & 0x02) != 0;
  // The cast keeps the difference right when the 16-bit counter wraps: from 65530 to 4 it gives
  // 10.
  const uint16_t sent = static_cast<uint16_t>(serialPort.txBytes - before);
  // An entry that sent nothing and left the THRE interrupt as it was says nothing about bursts and
  // is not recorded.
  if (sent != 0 || threBefore != threAfter) entries.push_back({sent, threAfter});
}

struct BurstCase {
  const char* name;
  pc::UartType type;
  std::vector<Entry> expected;
};

// The expected entries when each one sends a single byte. The entry that sends the last byte still
// leaves THRE on; one more entry finds the ring empty, sends nothing and switches it off.
std::vector<Entry> oneByteEntries(int count) {
  std::vector<Entry> result(count, Entry{1, true});
  result.push_back({0, false});
  return result;
}

class TransmitBursts : public SerialFixture, public ::testing::WithParamInterface<BurstCase> {};

TEST_P(TransmitBursts, FollowTheUartsFifo) {
  attachUart(1, GetParam().type);
  pc::setPortOptions(1, {.pace = true});
  openCom(1, 57600);
  // The list is global and would otherwise still hold the entries of the case run before.
  entries.clear();
  wrapped = platform::getVector(com1Vector);
  platform::setVector(com1Vector, recordingHandler);

  const std::string text = patternOf(40);
  enqueueTransmit(reinterpret_cast<const uint8_t*>(text.data()), 40);
  // The limit on passes makes a stalled transmission fail the checks below instead of looping
  // forever.
  for (int pass = 0; pass < 1000 && line->transmitted().size() < 40; ++pass) platform::idle();
  // The last byte can be on the line before the entry that switches THRE off has run, so one more
  // pass follows.
  platform::idle();

  platform::setVector(com1Vector, wrapped);
  EXPECT_EQ(line->transmitted(), text);
  EXPECT_EQ(entries, GetParam().expected);
  EXPECT_EQ(serialPort.txCount, 0);
  EXPECT_EQ(ierOf(com1) & 0x02, 0);
}

// With the FIFO 40 bytes go as 15 + 15 + 10, and the short last burst switches THRE off in the
// same entry. The 8250 needs 41 entries: 40 with one byte each and a closing one.
INSTANTIATE_TEST_SUITE_P(
    Table, TransmitBursts,
    ::testing::Values(BurstCase{"Fifo16550A", pc::UartType::uart16550A, {{15, true}, {15, true}, {10, false}}},
                      BurstCase{"Standard8250", pc::UartType::uart8250, oneByteEntries(40)}),
    test_support::caseName);

TEST_F(Rings, QueuedBytesWaitForCtsAndGoWhenItReturns) {
  attachUart(1);
  openCom(1);
  line->setCts(false);
  platform::idle();  // the modem status interrupt notes CTS low
  ASSERT_EQ(serialPort.lastMsr & 0x10, 0);

  enqueueTransmit(reinterpret_cast<const uint8_t*>("HELLO"), 5);
  for (int pass = 0; pass < 20; ++pass) platform::idle();
  EXPECT_EQ(line->transmitted(), "");
  // THRE stays off while CTS is low; the change of CTS is what starts the sending again.
  EXPECT_EQ(ierOf(com1) & 0x02, 0);
  EXPECT_EQ(serialPort.txCount, 5);

  line->setCts(true);
  for (int pass = 0; pass < 20; ++pass) platform::idle();
  EXPECT_EQ(line->transmitted(), "HELLO");
  EXPECT_EQ(serialPort.txCount, 0);
  EXPECT_GE(serialPort.modemStatusEvents, 2);
}

// The handler judges CTS by the last modem status it was told of, not by a fresh
// read: until the first modem status interrupt after the open, CTS counts as present.
TEST_F(Rings, RightAfterTheOpenQueuedBytesGoWhateverCtsReads) {
  attachUart(1);
  // CTS goes low before the open, so no change follows that could raise a modem status interrupt
  // and tell the handler.
  line->setCts(false);
  openCom(1);
  ASSERT_EQ(platform::inPort(com1 + 6) & 0x10, 0);

  enqueueTransmit(reinterpret_cast<const uint8_t*>("HELLO"), 5);
  for (int pass = 0; pass < 20; ++pass) platform::idle();
  EXPECT_EQ(line->transmitted(), "HELLO");
  EXPECT_EQ(serialPort.modemStatusEvents, 0);
}

TEST_F(Rings, FlushTransmitDropsTheQueueAndStopsTheThreInterrupt) {
  attachUart(1);
  openCom(1);
  line->setCts(false);
  platform::idle();
  enqueueTransmit(reinterpret_cast<const uint8_t*>("HELLO"), 5);
  // The flush has to come before CTS returns, or the queued bytes would go out as in the earlier
  // CTS test.
  flushTransmit();
  line->setCts(true);
  for (int pass = 0; pass < 20; ++pass) platform::idle();
  EXPECT_EQ(line->transmitted(), "");
  EXPECT_EQ(serialPort.txCount, 0);
  EXPECT_EQ(serialPort.txHead, 0);
  EXPECT_EQ(ierOf(com1) & 0x02, 0);
}

int handlerEntries = 0;
void countingHandler() {
  ++handlerEntries;
  wrapped();
}

// The UART holds its interrupt line high while any cause is pending, and the 8259
// sees only the rising edge: a cause left behind at one entry would never raise
// another. So the causes pending together are all served in one entry.
TEST_F(Rings, OneEntryServesEveryCausePendingTogether) {
  attachUart(1, pc::UartType::uart16450);
  openCom(1);
  wrapped = platform::getVector(com1Vector);
  platform::setVector(com1Vector, countingHandler);
  handlerEntries = 0;
  // With interrupts off both causes build up in the UART before the handler can run, so its first
  // entry meets them together.
  platform::disableInterrupts();
  line->send("x");
  line->setDsr(false);  // a modem status change beside the received byte
  platform::delay(5);   // the UART takes both; with interrupts off nothing is taken yet
  ASSERT_EQ(serialPort.rxCount, 0);
  platform::enableInterrupts();
  platform::delay(5);
  EXPECT_EQ(handlerEntries, 1);
  EXPECT_EQ(serialPort.rxCount, 1);
  EXPECT_EQ(serialPort.modemStatusEvents, 1);
  // Bit 0 of the interrupt identification register is set when no cause is pending.
  EXPECT_EQ(platform::inPort(com1 + 2) & 0x01, 0x01) << "a cause is still pending";
  platform::setVector(com1Vector, wrapped);
}

// One received byte raises exactly one of the four counters, even with two marks on it: overrun
// and parity each come before framing, and a break counts under other.
struct LineErrorCase {
  const char* name;
  uint8_t marks;
  bool isBreak;
  uint16_t overrun, parity, framing, other;
};

class LineErrors : public SerialFixture, public ::testing::WithParamInterface<LineErrorCase> {};

TEST_P(LineErrors, CountOneCounterAndKeepTheByte) {
  attachUart(1, pc::UartType::uart16450);
  openCom(1);
  if (GetParam().isBreak) {
    line->sendBreak();
  } else {
    line->markNextByte(GetParam().marks);
    line->send("Z");
  }
  receiveAll();
  EXPECT_EQ(serialPort.overrunErrors, GetParam().overrun);
  EXPECT_EQ(serialPort.parityErrors, GetParam().parity);
  EXPECT_EQ(serialPort.framingErrors, GetParam().framing);
  EXPECT_EQ(serialPort.otherLineErrors, GetParam().other);
  ASSERT_TRUE(rxAvailable());
  // The byte is stored despite its error, and a break arrives as a zero byte.
  EXPECT_EQ(readByte(), GetParam().isBreak ? 0x00 : 'Z');
}

INSTANTIATE_TEST_SUITE_P(
    Table, LineErrors,
    ::testing::Values(
        LineErrorCase{"OverrunWinsOverFraming", lines::receivedAfterOverrun | lines::receivedFramingError, false, 1, 0, 0, 0},
        LineErrorCase{"ParityWinsOverFraming", lines::receivedParityError | lines::receivedFramingError, false, 0, 1, 0, 0},
        LineErrorCase{"Framing", lines::receivedFramingError, false, 0, 0, 1, 0},
        LineErrorCase{"Break", 0, true, 0, 0, 0, 1}),
    test_support::caseName);

int previousCalls = 0;
void countingPrevious() { ++previousCalls; }

struct ForeignCase {
  const char* name;
  uint8_t chain;
  int previousCalls;
  uint16_t foreignIrqs;
};

class ForeignInterrupts : public SerialFixture, public ::testing::WithParamInterface<ForeignCase> {};

// An interrupt that finds nothing pending in this UART.
TEST_P(ForeignInterrupts, ArePassedOnOnlyWhenChaining) {
  attachUart(1, pc::UartType::uart16450);
  // Must be on the vector before openCom, because the driver passes foreign interrupts to the
  // handler it found there.
  platform::setVector(com1Vector, countingPrevious);
  openCom(1);
  serialPort.chainForeignIrq = GetParam().chain;
  previousCalls = 0;
  platform::disableInterrupts();
  // Called directly while the UART has nothing pending, with interrupts off as they would be on
  // entry from a real one.
  standardIsr();
  platform::enableInterrupts();
  EXPECT_EQ(previousCalls, GetParam().previousCalls);
  EXPECT_EQ(serialPort.foreignIrqs, GetParam().foreignIrqs);
  EXPECT_EQ(serialPort.rxBytes, 0);
  EXPECT_EQ(serialPort.modemStatusEvents, 0);
}

// Without chaining the interrupt neither reaches the previous handler nor raises foreignIrqs; with
// chaining it does both, once.
INSTANTIATE_TEST_SUITE_P(Table, ForeignInterrupts,
                         ::testing::Values(ForeignCase{"Acknowledged", 0, 0, 0}, ForeignCase{"Chained", 1, 1, 1}),
                         test_support::caseName);

}  // namespace
}  // namespace serial_test
