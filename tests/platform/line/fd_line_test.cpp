// Inherited descriptors as the line: a pipe pair (fd:IN:OUT) and a socket (fd:N),
// opened as the configuration names them; what the board that handed them over
// finds afterwards (its connection open, its flags as they were), and a caller who
// sends a burst and leaves.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdlib.h>
#include <sys/socket.h>

#include "platform/line/open_line.h"
#include "platform/line/line_fixture.h"

namespace line_test {
namespace {

using namespace pc_test;

class FdLine : public ::testing::Test {
 protected:
  void SetUp() override { platform::test::reset(); }
  void TearDown() override {
    line.reset();
    platform::test::reset();
  }

  // A pipe pair for the line: the caller writes into in[1] and reads from out[0].
  void makePipes() {
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  }
  // `line` on the descriptors as fd:IN:OUT names them, wired to COM1; it closes
  // them when it goes.
  void wireLine(int input, int output) {
    std::string error;
    line = openAtOnce(fdLine(input, output), "QUANDREL_COM1", error);
    ASSERT_NE(line, nullptr) << error;
    wireCom1(line);
  }

  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  std::shared_ptr<lines::Line> line;
};

TEST_F(FdLine, APipePairCarriesBothWaysUntilTheWriterCloses) {
  ASSERT_NO_FATAL_FAILURE(makePipes());
  ASSERT_NO_FATAL_FAILURE(wireLine(in[0], out[1]));
  transmitThroughUart("out");
  EXPECT_EQ(readCount(out[0], 3), "out");
  ASSERT_EQ(write(in[1], "in", 2), 2);
  EXPECT_EQ(receiveThroughUart(2), "in");
  EXPECT_EQ(platform::inPort(com1 + msr) & 0x80, 0x80);
  close(in[1]);
  EXPECT_TRUE(serviceUntil([] { return (platform::inPort(com1 + msr) & 0x80) == 0; })) << "carrier follows the input";
  line.reset();
  platform::test::reset();  // the last owner gone, the line closes its descriptors
  bool closed = false;
  readToEnd(out[0], &closed);
  EXPECT_TRUE(closed);
  close(out[0]);
}

TEST_F(FdLine, AnInheritedSocketHangsUpOnDtr) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  ASSERT_NO_FATAL_FAILURE(wireLine(pair[0], pair[0]));
  platform::outPort(com1 + mcr, 0x0A);  // DTR off
  platform::test::advanceMs(300);
  platform::serviceLines();
  EXPECT_TRUE(peerClosed(pair[1]));
  close(pair[1]);
}

bool nonBlocking(int fd) { return (fcntl(fd, F_GETFL) & O_NONBLOCK) != 0; }

TEST_F(FdLine, AHandedOverSocketIsTheBoardsAgainAfterANormalEnd) {
  TcpPair pair;
  ASSERT_TRUE(pair.connected());
  const int board = pair.door;  // the board keeps its descriptor, the door gets a copy
  const int door = dup(board);
  ASSERT_NO_FATAL_FAILURE(wireLine(door, door));
  transmitThroughUart("door");
  EXPECT_EQ(readCount(pair.caller, 4), "door");
  EXPECT_FALSE(nonBlocking(board)) << "the shared open file stays blocking while the door runs";
  line.reset();
  platform::test::reset();  // the program ends
  EXPECT_LT(fcntl(door, F_GETFD), 0) << "the door's own descriptor is closed";
  EXPECT_FALSE(nonBlocking(board));
  int noDelay = -1;
  socklen_t size = sizeof noDelay;
  ASSERT_EQ(getsockopt(board, IPPROTO_TCP, TCP_NODELAY, &noDelay, &size), 0);
  EXPECT_EQ(noDelay, 0) << "TCP_NODELAY as the board had it";
  ASSERT_EQ(write(board, "board", 5), 5) << "the connection is still up";
  EXPECT_EQ(readCount(pair.caller, 5), "board");
  pair.send("back");
  char buffer[8];
  EXPECT_EQ(read(board, buffer, sizeof buffer), 4) << "a blocking read that waits for the caller";
  close(board);
}

TEST_F(FdLine, AHangUpEndsTheConnectionThoughTheBoardHoldsItToo) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  const int door = dup(pair[0]);
  ASSERT_NO_FATAL_FAILURE(wireLine(door, door));
  platform::outPort(com1 + mcr, 0x0A);  // DTR off
  platform::test::advanceMs(300);
  platform::serviceLines();
  EXPECT_TRUE(peerClosed(pair[1]));
  close(pair[0]);
  close(pair[1]);
}

TEST_F(FdLine, APipePairKeepsItsFlagsWhileTheDoorRunsAndAfter) {
  ASSERT_NO_FATAL_FAILURE(makePipes());
  const int foundIn = fcntl(in[0], F_GETFL);
  const int foundOut = fcntl(out[1], F_GETFL);
  ASSERT_NO_FATAL_FAILURE(wireLine(in[0], out[1]));
  EXPECT_EQ(fcntl(in[0], F_GETFL), foundIn);
  EXPECT_EQ(fcntl(out[1], F_GETFL), foundOut);
  EXPECT_EQ(platform::inPort(com1 + msr) & 0x80, 0x80);
  platform::serviceLines();
  EXPECT_EQ(platform::inPort(com1 + lsr) & 0x01, 0) << "an empty pipe is waited for, not read as its end";
  ASSERT_EQ(write(in[1], "k", 1), 1);
  EXPECT_EQ(receiveThroughUart(1), "k");
  // Nobody reads the output pipe: once it is full the line's writes must not block
  // (the test would hang); the host takes no more and CTS drops.
  const size_t limit = 1u << 20;
  size_t offered = 0;
  while ((platform::inPort(com1 + msr) & 0x10) != 0 && offered < limit) {
    if (platform::inPort(com1 + lsr) & 0x20) {
      platform::outPort(com1 + thr, 'x');
      ++offered;
    }
    platform::serviceLines();
  }
  EXPECT_LT(offered, limit) << "CTS never dropped";
  EXPECT_EQ(fcntl(out[1], F_GETFL), foundOut);
  line.reset();
  platform::test::reset();
  close(in[1]);
  close(out[0]);
}

TEST_F(FdLine, APseudoTerminalMasterHasItsFlagsGivenBack) {
  // Its description cannot be opened a second time: the line borrows the shared one.
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(slave, 0);
  const int found = fcntl(master, F_GETFL);
  ASSERT_FALSE(nonBlocking(master));
  const int door = dup(master);  // the same open file
  ASSERT_NO_FATAL_FAILURE(wireLine(door, door));
  EXPECT_TRUE(nonBlocking(master)) << "borrowed while the door runs";
  transmitThroughUart("pty\n");
  EXPECT_EQ(readCount(slave, 4), "pty\n");
  line.reset();
  platform::test::reset();
  EXPECT_EQ(fcntl(master, F_GETFL), found) << "and given back";
  close(master);
  close(slave);
}

TEST_F(FdLine, ACallerWhoSendsABurstAndLeavesIsGoneAtOnce) {
  ASSERT_NO_FATAL_FAILURE(makePipes());
  ASSERT_NO_FATAL_FAILURE(wireLine(in[0], out[1]));
  const std::string burst(30'000, '1');
  ASSERT_EQ(write(in[1], burst.data(), burst.size()), static_cast<ssize_t>(burst.size()));
  close(in[1]);
  platform::serviceLines();
  EXPECT_EQ(platform::inPort(com1 + msr) & 0x80, 0) << "carrier drops at the first service";
  size_t received = 0;
  while (platform::inPort(com1 + lsr) & 0x01) {
    platform::inPort(com1 + rbr);
    ++received;
  }
  platform::serviceLines();
  while (platform::inPort(com1 + lsr) & 0x01) {
    platform::inPort(com1 + rbr);
    ++received;
  }
  EXPECT_LE(received, 16u) << "at most what the UART held; the rest of the burst is dropped";
  line.reset();
  platform::test::reset();
  close(out[0]);
}

TEST_F(FdLine, ADescriptorThatIsNotOpenIsRefusedByName) {
  std::string error;
  EXPECT_EQ(openAtOnce(fdLine(987, 987), "QUANDREL_COM3", error), nullptr);
  EXPECT_EQ(error, "QUANDREL_COM3: descriptor 987 is not open");
}

}  // namespace
}  // namespace line_test
