// A COM port wired to a TCP connection over loopback: bytes both ways through the
// UART, output gathered until the service step, carrier following the connection,
// DTR held off as a hang-up, CTS as backpressure from a full send buffer.
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <ostream>

#include "platform/line/line_fixture.h"
#include "platform/line/stream_line.h"
#include "support/named_cases.h"

namespace line_test {
namespace {

using test_support::PrintTo;

using namespace pc_test;

class TcpLine : public ::testing::Test {
 protected:
  TcpPair pair;
  std::shared_ptr<lines::StreamLine> line;

  void SetUp() override {
    platform::test::reset();
    ASSERT_TRUE(pair.connected());
    line = std::make_shared<lines::StreamLine>(lines::StreamSetup{.inputFd = pair.door, .outputFd = pair.door});
    wireCom1(line, initialModemControl());
  }
  virtual uint8_t initialModemControl() const { return 0x0B; }
  void TearDown() override { platform::test::reset(); }

  static uint8_t msr() { return platform::inPort(com1 + pc_test::msr); }
  // Bytes waiting at the caller right now (loopback delivers within send()).
  std::string waitingAtCaller() const {
    char buffer[256];
    const ssize_t n = recv(pair.caller, buffer, sizeof buffer, MSG_DONTWAIT);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
  }
};

TEST_F(TcpLine, BytesGoBothWaysThroughTheUart) {
  transmitThroughUart("HELLO\r\n");
  EXPECT_EQ(readCount(pair.caller, 7), "HELLO\r\n");
  pair.send(std::string("q1\xff\x00", 4));
  EXPECT_EQ(receiveThroughUart(4), std::string("q1\xff\x00", 4));
  EXPECT_EQ(msr() & 0xB0, 0xB0) << "DCD, DSR and CTS on while connected";
}

TEST_F(TcpLine, AFirstByteLeavesAtOnceAndWhatFollowsWithinAMillisecondIsGathered) {
  platform::outPort(com1 + thr, 'A');
  platform::inPort(com1 + lsr);  // the next platform call: the line was quiet, A leaves
  EXPECT_EQ(readCount(pair.caller, 1), "A");
  for (char c : std::string("BCD")) platform::outPort(com1 + thr, static_cast<uint8_t>(c));
  platform::inPort(com1 + lsr);
  EXPECT_EQ(waitingAtCaller(), "") << "gathered, not one write per byte";
  platform::test::advanceMs(1);
  platform::inPort(com1 + lsr);
  EXPECT_EQ(readCount(pair.caller, 3), "BCD");
}

TEST_F(TcpLine, AServiceStepSendsWhatIsGatheredWhateverTheTime) {
  platform::outPort(com1 + thr, 'A');
  platform::serviceLines();
  for (char c : std::string("BC")) platform::outPort(com1 + thr, static_cast<uint8_t>(c));
  platform::serviceLines();
  EXPECT_EQ(readCount(pair.caller, 3), "ABC");
}

TEST_F(TcpLine, ThePeerClosingDropsCarrierWithAModemStatusInterrupt) {
  platform::outPort(com1 + ier, 0x08);
  msr();  // no deltas pending
  ASSERT_EQ(platform::inPort(com1 + iir), 0x01);
  close(pair.caller);
  pair.caller = -1;
  ASSERT_TRUE(serviceUntil([] { return platform::inPort(com1 + iir) != 0x01; }));
  EXPECT_EQ(platform::inPort(com1 + iir), 0x00);
  const uint8_t status = msr();
  EXPECT_EQ(status & 0x80, 0) << "DCD off";
  EXPECT_EQ(status & 0x08, 0x08) << "DDCD set";
  EXPECT_EQ(platform::inPort(com1 + iir), 0x01) << "reading MSR clears the interrupt";
}

TEST_F(TcpLine, ACallerWhoHalfClosesAfterABurstIsGoneAtOnce) {
  // More than the line keeps and more than a service step reads: the end of input
  // comes behind it all.
  const std::string burst(256 * 1024, '1');
  size_t sent = 0;
  for (ssize_t n; sent < burst.size() && (n = ::send(pair.caller, burst.data() + sent, burst.size() - sent,
                                                     MSG_DONTWAIT | MSG_NOSIGNAL)) > 0;) {
    sent += static_cast<size_t>(n);
  }
  shutdown(pair.caller, SHUT_WR);
  ASSERT_TRUE(serviceUntil([] { return (msr() & 0x80) == 0; })) << "the door need not take the burst first";
  size_t received = 0;
  for (; platform::inPort(com1 + lsr) & 0x01; ++received) platform::inPort(com1 + rbr);
  EXPECT_LE(received, 16u) << "what the UART held at most";
  lines::Received left;
  EXPECT_EQ(line->read(left, platform::machineMicros()), lines::ReadResult::closed) << "nothing left to play on";
}

TEST_F(TcpLine, WhatTheLineCannotKeepIsLostAsInAnOverrun) {
  platform::outPort(com1 + fcr, 0xC1);  // the FIFO on: up to 16 characters per service
  const int burst = 10'000;
  pair.send(std::string(burst, 'a'));
  // All of it at the host first (no service meanwhile).
  int waiting = 0;
  for (int tries = 0; tries < 5000 && (ioctl(pair.door, FIONREAD, &waiting) != 0 || waiting < burst); ++tries) {
    poll(nullptr, 0, 1);
  }
  ASSERT_EQ(waiting, burst);
  platform::serviceLines();  // read from the host at once; what is not kept is dropped
  pair.send("b");
  std::string got;
  uint8_t statusSeen = 0;
  for (int step = 0; step < 2000 && got.find('b') == std::string::npos; ++step) {
    platform::test::advanceMs(20);  // a character time each, about a millisecond at 9600
    platform::serviceLines();
    for (uint8_t status; (status = platform::inPort(com1 + lsr)) & 0x01;) {
      statusSeen |= status;
      got.push_back(static_cast<char>(platform::inPort(com1 + rbr)));
    }
  }
  EXPECT_EQ(got, std::string(lines::inputKept, 'a') + "b") << "the oldest characters kept, in order";
  EXPECT_EQ(statusSeen & 0x02, 0x02) << "the loss reported as an overrun";
}

// A polled sender waits for CTS before each byte under flow control: a caller who
// has gone must not leave it waiting for ever, before its next carrier check.
TEST_F(TcpLine, APeerThatHasGoneLeavesCtsOnAndTakesTheBitsIntoNothing) {
  close(pair.caller);
  pair.caller = -1;
  ASSERT_TRUE(serviceUntil([] { return (msr() & 0x80) == 0; }));
  EXPECT_EQ(msr() & 0x90, 0x10) << "no carrier, CTS on";
  transmitThroughUart("lost");
  EXPECT_EQ(platform::inPort(com1 + lsr) & 0x20, 0x20) << "the line took them";
}

struct DtrCase {
  const char* name;
  bool raisedFirst;  // DTR was on before it went off
  uint32_t offMs;    // how long it stays off before it comes back (or the check)
  bool hangsUp;
};

class DtrDrop : public TcpLine, public ::testing::WithParamInterface<DtrCase> {
 protected:
  uint8_t initialModemControl() const override { return GetParam().raisedFirst ? 0x0B : 0x0A; }
};

TEST_P(DtrDrop, ClosesTheConnectionOnlyWhenHeldOffPastTheDebounce) {
  const DtrCase& c = GetParam();
  platform::serviceLines();
  platform::outPort(com1 + mcr, 0x0A);
  platform::serviceLines();
  platform::test::advanceMs(c.offMs);
  platform::serviceLines();
  if (c.raisedFirst) platform::outPort(com1 + mcr, 0x0B);
  platform::test::advanceMs(1000);
  platform::serviceLines();
  if (c.hangsUp) {
    EXPECT_TRUE(peerClosed(pair.caller));
    EXPECT_EQ(msr() & 0x80, 0) << "no carrier after the hang-up";
    return;
  }
  pair.send("still here");
  EXPECT_EQ(receiveThroughUart(10), "still here");
  EXPECT_EQ(msr() & 0x80, 0x80);
}

INSTANTIATE_TEST_SUITE_P(Table, DtrDrop,
                         ::testing::Values(DtrCase{"ShortPulse", true, 150, false},
                                           DtrCase{"HeldOffPastDebounce", true, 250, true},
                                           DtrCase{"NeverRaised", false, 2000, false}),
                         test_support::caseName);

TEST_F(TcpLine, AFullSendBufferLowersCtsAndTheUartKeepsTheRest) {
  // Small buffers on both sides so the connection fills quickly.
  const int small = 4096;
  setsockopt(pair.door, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(pair.caller, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  size_t written = 0;
  const size_t limit = 16u << 20;
  while ((msr() & 0x10) != 0 && written < limit) {
    if (platform::inPort(com1 + lsr) & 0x20) {
      platform::outPort(com1 + thr, static_cast<uint8_t>('a' + written % 26));
      ++written;
    }
    platform::serviceLines();
  }
  ASSERT_LT(written, limit) << "CTS never dropped";
  // Whatever is still offered stays in the UART: the shift register holds its
  // byte, THR fills and does not empty.
  for (int i = 0; i < 3 && (platform::inPort(com1 + lsr) & 0x20) != 0; ++i) {
    platform::outPort(com1 + thr, static_cast<uint8_t>('a' + written % 26));
    ++written;
    platform::serviceLines();
  }
  EXPECT_EQ(platform::inPort(com1 + lsr) & 0x20, 0) << "the line took nothing more";
  EXPECT_EQ(msr() & 0x80, 0x80) << "still connected";
  // The caller reads: CTS comes back and every byte arrives, in order.
  std::string arrived;
  ASSERT_TRUE(serviceUntil([&] {
    arrived += waitingAtCaller();
    return arrived.size() >= written;
  }));
  ASSERT_EQ(arrived.size(), written);
  for (size_t i = 0; i < written; ++i) {
    ASSERT_EQ(arrived[i], static_cast<char>('a' + i % 26)) << "at " << i;
  }
  EXPECT_EQ(msr() & 0x10, 0x10) << "CTS on again";
}

}  // namespace
}  // namespace line_test
