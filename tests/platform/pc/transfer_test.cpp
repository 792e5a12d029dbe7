// A small interrupt-driven serial loop, written here against the hardware alone (not
// the door's driver), moves 100 kB each way at once through the UART models and the
// scripted line, byte for byte, with every byte passing through the interrupt
// handler and only platform.h calls in the foreground.
#include <random>
#include <string>

#include "platform/pc/pc_fixture.h"
#include "support/named_cases.h"

namespace pc_test {
namespace {

using test_support::PrintTo;

using pc::UartType;

constexpr size_t transferSize = 100 * 1024;

struct LoopPort {
  bool fifo = false;
  std::string received;
  std::string toSend;
  size_t sent = 0;
  int interrupts = 0;
  int lineStatusEvents = 0;
  int transmitInterrupts = 0;
};
LoopPort loop;

void sendSome() {
  ++loop.transmitInterrupts;
  // THRE: the holding register, or the whole TX FIFO, is empty.
  for (int room = loop.fifo ? 16 : 1; room > 0 && loop.sent < loop.toSend.size(); --room) {
    platform::outPort(com1 + thr, static_cast<uint8_t>(loop.toSend[loop.sent++]));
  }
  if (loop.sent == loop.toSend.size()) platform::outPort(com1 + ier, 0x01);  // nothing left: THRE off
}

void loopHandler() {
  ++loop.interrupts;
  for (;;) {
    const uint8_t id = platform::inPort(com1 + iir);
    if (id & 0x01) break;
    switch (id & 0x0E) {
      case 0x06:
        ++loop.lineStatusEvents;
        platform::inPort(com1 + lsr);
        break;
      case 0x04:
      case 0x0C:
        while (platform::inPort(com1 + lsr) & 0x01) {
          loop.received.push_back(static_cast<char>(platform::inPort(com1 + rbr)));
        }
        break;
      case 0x02:
        sendSome();
        break;
      default:
        platform::inPort(com1 + msr);
        break;
    }
  }
  platform::outPort(0x20, 0x20);
}

std::string randomBytes(size_t count, uint32_t seed) {
  std::mt19937 generator(seed);
  std::string bytes(count, '\0');
  for (char& b : bytes) b = static_cast<char>(generator() & 0xFF);
  return bytes;
}

struct TransferCase {
  const char* name;
  UartType type;
  bool pace;
};
class Transfer : public PcTest, public ::testing::WithParamInterface<TransferCase> {};

TEST_P(Transfer, HundredKilobytesEachWayArriveByteExact) {
  const TransferCase& c = GetParam();
  useUart(c.type, {.pace = c.pace});
  loop = LoopPort{};
  loop.fifo = c.type == UartType::uart16550A;
  loop.toSend = randomBytes(transferSize, 1);
  const std::string fromLine = randomBytes(transferSize, 2);
  line->send(fromLine);

  const platform::InterruptHandler before = platform::getVector(com1Vector);
  platform::setVector(com1Vector, loopHandler);
  out(lcr, 0x83);
  out(dll, 1);  // 115200 bit/s
  out(dlm, 0);
  out(lcr, 0x03);
  out(fcr, loop.fifo ? 0xC7 : 0x00);
  out(mcr, 0x0B);
  platform::outPort(masterMask, static_cast<uint8_t>(platform::inPort(masterMask) & ~0x10));
  out(ier, 0x03);  // received data and THRE: the empty transmitter starts the sending

  // Each pass of the wait moves a byte or more each way: a handler ran, so idle()
  // returns at once, or (paced) it sleeps to the end of the next character.
  for (size_t pass = 0; pass < 4 * transferSize; ++pass) {
    if (loop.received.size() == transferSize && line->transmitted().size() == transferSize) break;
    platform::idle();
  }
  out(ier, 0x00);
  platform::setVector(com1Vector, before);

  ASSERT_EQ(loop.received.size(), transferSize);
  ASSERT_EQ(line->transmitted().size(), transferSize);
  EXPECT_TRUE(loop.received == fromLine) << "received bytes differ";
  EXPECT_TRUE(line->transmitted() == loop.toSend) << "transmitted bytes differ";
  EXPECT_EQ(loop.lineStatusEvents, 0) << "no overrun: the line waits for room";
  EXPECT_GT(loop.interrupts, 1);
  if (c.pace) {
    // Paced, each THRE interrupt finds room for one holding register or FIFO load.
    EXPECT_GE(loop.transmitInterrupts, static_cast<int>(transferSize / (loop.fifo ? 16 : 1)));
    // ... and the bytes leave back to back at 115200 bit/s, 8N1: 87 us each (86.8
    // rounded up to the microsecond), with no time lost between them.
    EXPECT_EQ(platform::test::nowMs(), transferSize * 87 / 1000);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Uarts, Transfer,
    ::testing::Values(TransferCase{"Fifo16550A", UartType::uart16550A, false},
                      TransferCase{"Plain8250", UartType::uart8250, false},
                      TransferCase{"Fifo16550APaced", UartType::uart16550A, true},
                      TransferCase{"Plain8250Paced", UartType::uart8250, true}),
    test_support::caseName);

}  // namespace
}  // namespace pc_test
