// A stream line's two sides while the program waits: what the UART sends is gathered
// and leaves in as few writes as the rules allow (one per service step, at most one
// per gathering time while waiting, the last bytes of a burst at once), and a wait
// reads only what its poll showed is there. The line is a socket of a sequenced-packet
// pair, so each write of the line arrives as one packet.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/calls/clock.h"
#include "platform/line/line_fixture.h"
#include "platform/line/stream_line.h"

namespace line_test {
namespace {

using namespace pc_test;

class OutputGathering : public ::testing::Test {
 protected:
  int pair[2] = {-1, -1};  // the line has [0], the caller [1]
  std::shared_ptr<lines::StreamLine> line;

  void SetUp() override {
    platform::test::reset();
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
    line = std::make_shared<lines::StreamLine>(lines::StreamSetup{.inputFd = pair[0], .outputFd = pair[0]});
  }
  void TearDown() override {
    line.reset();
    platform::test::reset();  // the line closes its end
    close(pair[1]);
  }

  // The packets waiting at the caller now.
  std::vector<std::string> packets() const {
    std::vector<std::string> got;
    for (;;) {
      char buffer[4096];
      const ssize_t n = recv(pair[1], buffer, sizeof buffer, MSG_DONTWAIT);
      if (n <= 0) return got;
      got.emplace_back(buffer, static_cast<size_t>(n));
    }
  }
};

TEST_F(OutputGathering, WhatOneServiceStepGatheredLeavesInOneWrite) {
  wireCom1(line);
  platform::outPort(com1 + thr, 'A');
  platform::serviceLines();
  for (char c : std::string("BCD")) platform::outPort(com1 + thr, static_cast<uint8_t>(c));
  platform::serviceLines();
  EXPECT_EQ(packets(), (std::vector<std::string>{"A", "BCD"}));
}

// 16 bytes into the TX FIFO at 115200 bit/s, paced: the first moves on after a bit
// (9 us), each lasts 87 us. The first leaves at once (the line was quiet), the next
// ones are gathered for the gathering time (1.25 ms), and the last one leaves as the
// last stop bit ends, when no more come.
TEST_F(OutputGathering, APacedBurstIsGatheredAndEndsWithItsLastStopBit) {
  pc::setPortOptions(1, {.pace = true});
  wireCom1(line);
  platform::outPort(com1 + lcr, 0x83);
  platform::outPort(com1 + dll, 1);
  platform::outPort(com1 + dlm, 0);
  platform::outPort(com1 + lcr, 0x03);
  platform::outPort(com1 + fcr, 0x07);
  const std::string burst = "0123456789ABCDEF";
  const uint64_t start = platform::machineMicros();
  for (char c : burst) platform::outPort(com1 + thr, static_cast<uint8_t>(c));
  struct Write {
    uint64_t at;
    std::string bytes;
    bool operator==(const Write&) const = default;
  };
  std::vector<Write> writes;
  for (int pass = 0; pass < 1000 && (platform::inPort(com1 + lsr) & 0x40) == 0; ++pass) {
    platform::idle();
    for (std::string& packet : packets()) writes.push_back({platform::machineMicros() - start, std::move(packet)});
  }
  const std::vector<Write> expected{{9, "0"}, {9 + lines::outputGatherMicros, "123456789ABCDE"}, {9 + 16 * 87, "F"}};
  ASSERT_EQ(writes.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(writes[i].at, expected[i].at) << "write " << i;
    EXPECT_EQ(writes[i].bytes, expected[i].bytes) << "write " << i;
  }
}

// A long screen that leaves in many writes gives nothing away: on a busy host each
// yield costs a whole slice. The answer to a key does, once, so that a reader on this
// host sees it at once.
TEST_F(OutputGathering, TheLineGivesItsTimeSliceUpOnlyForTheAnswerToAKey) {
  const auto writeAt = [&](const std::string& text, uint64_t now) {
    line->write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()), now);
    line->service(now);
  };
  writeAt("Top Ten", 0);
  writeAt(" Review", 10'000);
  writeAt("\r\n", 20'000);
  EXPECT_EQ(line->slicesGivenUp(), 0u) << "a screen in writes far apart";
  ASSERT_EQ(send(pair[1], "1", 1, 0), 1);
  line->service(30'000);
  writeAt("1", 30'000);
  writeAt(" RIGHT!", 40'000);
  EXPECT_EQ(line->slicesGivenUp(), 1u) << "the echo of the key, and only it";
  EXPECT_EQ(packets().size(), 5u);
}

TEST_F(OutputGathering, AWaitReadsOnlyWhatItsPollShowed) {
  ASSERT_EQ(send(pair[1], "x", 1, 0), 1);
  lines::Received received;
  line->serviceWaiting({}, 0);  // no poll has looked
  EXPECT_EQ(line->read(received, 0), lines::ReadResult::empty);
  std::vector<pollfd> watched;
  line->addWaitDescriptors(watched);
  ASSERT_EQ(watched.size(), 1u);
  EXPECT_EQ(watched[0].fd, pair[0]);
  ASSERT_EQ(poll(watched.data(), watched.size(), 0), 1);
  line->serviceWaiting(watched, 0);
  ASSERT_EQ(line->read(received, 0), lines::ReadResult::good);
  EXPECT_EQ(received.byte, 'x');
}

}  // namespace
}  // namespace line_test
