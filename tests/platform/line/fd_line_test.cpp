// Inherited descriptors as the line: a pipe pair (fd:IN:OUT) and a socket (fd:N),
// opened as the configuration names them.
#include <fcntl.h>
#include <sys/socket.h>

#include "platform/line/open_line.h"
#include "platform/line/line_fixture.h"

namespace line_test {
namespace {

using namespace pc_test;

lines::LineConfig fdLine(int input, int output) {
  lines::LineConfig wanted;
  wanted.kind = lines::LineKind::fd;
  wanted.inputFd = input;
  wanted.outputFd = output;
  return wanted;
}

class FdLine : public ::testing::Test {
 protected:
  void SetUp() override { platform::test::reset(); }
  void TearDown() override { platform::test::reset(); }
};

TEST_F(FdLine, APipePairCarriesBothWaysUntilTheWriterCloses) {
  int in[2];
  int out[2];
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  std::string error;
  auto line = lines::openLine(fdLine(in[0], out[1]), "QUANDREL_COM1", error);
  ASSERT_NE(line, nullptr) << error;
  wireCom1(line);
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
  readUntil(out[0], [](const std::string&) { return false; }, &closed);
  EXPECT_TRUE(closed);
  close(out[0]);
}

TEST_F(FdLine, AnInheritedSocketHangsUpOnDtr) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  std::string error;
  auto line = lines::openLine(fdLine(pair[0], pair[0]), "QUANDREL_COM1", error);
  ASSERT_NE(line, nullptr) << error;
  wireCom1(line);
  platform::outPort(com1 + mcr, 0x0A);  // DTR off
  platform::test::advanceMs(300);
  platform::serviceLines();
  EXPECT_TRUE(peerClosed(pair[1]));
  close(pair[1]);
}

TEST_F(FdLine, ADescriptorThatIsNotOpenIsRefusedByName) {
  std::string error;
  EXPECT_EQ(lines::openLine(fdLine(987, 987), "QUANDREL_COM3", error), nullptr);
  EXPECT_EQ(error.rfind("QUANDREL_COM3: descriptor not open", 0), 0u) << error;
}

}  // namespace
}  // namespace line_test
