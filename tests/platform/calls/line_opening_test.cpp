// A configured line opens when the program opens the port (DTR comes on), not at
// start: a run that never opens it leaves the line untouched; a port without a line
// says so in the host's log; a line that cannot be opened ends the run with 2.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/pc/machine.h"
#include "platform/platform.h"
#include "support/com_table.h"
#include "support/telnet_bytes.h"
#include "support/test_platform.h"
#include "support/timed_reads.h"

namespace {

using namespace platform;
using test_support::readCount;
using test_support::takeWaiting;

constexpr uint16_t com1Mcr = com_table::com1 + 4;
constexpr uint16_t com1Msr = com_table::com1 + 6;
constexpr uint8_t dtrRtsOut2 = 0x0B;

// QUANDREL_COM1 set for a test, the machine wired to it as a fresh run wires it.
class WiredPort : public ::testing::Test {
 protected:
  int sockets[2] = {-1, -1};  // [0] handed to the door, [1] the caller's end

  void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0); }
  void TearDown() override {
    test::reset();
    unsetenv("QUANDREL_COM1");
    pc::configureFromEnvironment();
    for (int fd : sockets) close(fd);
  }
  void wire(const std::string& setting) {
    setenv("QUANDREL_COM1", setting.c_str(), 1);
    ASSERT_EQ(pc::configureFromEnvironment(), "");
    test::reset();
    pc::wireConfiguredLines();
  }
  std::string handedOver() const { return "fd:" + std::to_string(sockets[0]) + ",telnet,charset=cp437"; }
};

TEST_F(WiredPort, TheLineOpensWhenDtrFirstComesOn) {
  wire(handedOver());
  outPort(com1Mcr, 0x08);  // OUT2 alone: not yet
  EXPECT_EQ(inPort(com1Msr) & 0x80, 0) << "no carrier before the line is opened";
  EXPECT_EQ(takeWaiting(sockets[1]), "") << "nothing reached the caller";
  outPort(com1Mcr, dtrRtsOut2);
  EXPECT_EQ(inPort(com1Msr) & 0x80, 0x80);
  delay(2);
  EXPECT_EQ(readCount(sockets[1], telnet_bytes::openingOffers.size()), telnet_bytes::openingOffers);
}

TEST_F(WiredPort, ARunThatNeverOpensThePortLeavesTheLineUntouched) {
  wire(handedOver());
  EXPECT_EQ(test::run([] { delay(10); }), 0);
  EXPECT_EQ(takeWaiting(sockets[1]), "");
  EXPECT_GE(fcntl(sockets[0], F_GETFD), 0) << "not even closed";
  EXPECT_EQ(test::hostReports(), std::vector<std::string>{});
}

TEST_F(WiredPort, APortWithoutALineSaysSo) {
  wire("uart=16550a");
  EXPECT_EQ(test::run([] { outPort(com1Mcr, dtrRtsOut2); }), 0);
  EXPECT_EQ(test::hostReports(),
            std::vector<std::string>{"quandrel: COM1 was opened but has no line: no caller can be reached (set "
                                     "QUANDREL_COM1 to tcp-listen:HOST:PORT, fd:N, stdio or serial:DEVICE)"});
}

TEST_F(WiredPort, ALineThatCannotBeOpenedEndsTheRunWithTwo) {
  const int taken = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(taken, 1), 0);
  getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length);
  const std::string at = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  wire("tcp-listen:" + at);
  static bool afterOpen;
  afterOpen = false;
  EXPECT_EQ(test::run([] {
              outPort(com1Mcr, dtrRtsOut2);
              afterOpen = true;
            }),
            2);
  EXPECT_FALSE(afterOpen);
  EXPECT_EQ(test::hostReports(),
            std::vector<std::string>{"quandrel: QUANDREL_COM1: cannot listen on " + at + ": Address already in use"});
  close(taken);
}

}  // namespace
