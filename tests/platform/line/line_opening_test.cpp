// Opening a configured line as the port opens: the modem a socket gets unless told
// otherwise, the character set a telnet client's terminal type decides (and the
// second it may take), a listening line that takes one caller and no other, and
// what is checked before the door starts.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <fstream>
#include <ostream>

#include "platform/line/charset_line.h"
#include "platform/line/line_fixture.h"
#include "platform/line/open_line.h"
#include "platform/line/stream_line.h"
#include "platform/line/virtual_modem.h"
#include "support/loopback.h"
#include "support/named_cases.h"
#include "support/telnet_bytes.h"
#include "support/temp_dir.h"

namespace line_test {
namespace {

using test_support::PrintTo;
using test_support::serialLine;

using namespace pc_test;
using lines::CharsetChoice;
using lines::LineKind;
using lines::ModemChoice;

// What sits right under the UART.
bool isModem(const std::shared_ptr<lines::Line>& line) { return dynamic_cast<lines::VirtualModem*>(line.get()); }
// The cast sees the outermost object only: a character set line behind a modem gives false, and so
// does a null line.
bool isCharset(const std::shared_ptr<lines::Line>& line) { return dynamic_cast<lines::CharsetLine*>(line.get()); }

// byLine leaves the choice to the kind of descriptor, which gives the socket pair a modem and the
// pipe pair none; on and off override that.
struct ModemCase {
  const char* name;
  bool socket;  // a socket pair, else a pipe pair
  ModemChoice modem;
  bool getsModem;
};

class ModemByLine : public ::testing::TestWithParam<ModemCase> {};

TEST_P(ModemByLine, ASocketHasAModemUnlessToldOtherwise) {
  const ModemCase& c = GetParam();
  int ends[2];
  int other[2] = {-1, -1};
  if (c.socket) {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  } else {
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(other, O_CLOEXEC), 0);
  }
  std::string error;
  // Pipes run one way, so the line reads from the first pipe and writes to the second; the test
  // keeps the opposite ends, ends[1] and other[0].
  const auto wanted = c.socket ? fdLine(ends[0], ends[0], false, c.modem) : fdLine(ends[0], other[1], false, c.modem);
  auto line = openAtOnce(wanted, "QUANDREL_COM1", error);
  ASSERT_NE(line, nullptr) << error;
  EXPECT_EQ(isModem(line), c.getsModem);
  line.reset();
  close(ends[1]);
  if (other[0] >= 0) close(other[0]);
}

INSTANTIATE_TEST_SUITE_P(Table, ModemByLine,
                         ::testing::Values(ModemCase{"Socket", true, ModemChoice::byLine, true},
                                           ModemCase{"SocketNoModem", true, ModemChoice::off, false},
                                           ModemCase{"PipePair", false, ModemChoice::byLine, false},
                                           ModemCase{"PipePairWithModem", false, ModemChoice::on, true}),
                         test_support::caseName);

// A pipe pair gets no modem under byLine, so the character set line is the outermost one and
// isCharset can see it.
TEST(LineCharset, Utf8OnAPipePairPutsTheCallerInUtf8) {
  int in[2];
  int out[2];
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  std::string error;
  auto line = openAtOnce(fdLine(in[0], out[1], false, ModemChoice::byLine, CharsetChoice::utf8), "QUANDREL_COM1",
                         error);
  ASSERT_NE(line, nullptr) << error;
  EXPECT_TRUE(isCharset(line));
  line.reset();
  close(in[1]);
  close(out[0]);
}

using telnet_bytes::terminalTypeIs;
using telnet_bytes::willTerminalType;

// The opening offers, then DO TERMINAL-TYPE.
const std::string askingNegotiation = telnet_bytes::openingOffers + telnet_bytes::doTerminalType;

// A telnet caller on an inherited socket, asked for its terminal type.
class TelnetAsking : public ::testing::Test {
 protected:
  // A test that closes the caller's end itself must set [1] back to -1, or TearDown would close
  // that number a second time, when it may belong to another descriptor.
  int sockets[2] = {-1, -1};  // [0] the door's, [1] the caller's
  void SetUp() override {
    platform::test::reset();
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
  }
  void TearDown() override {
    platform::test::reset();
    if (sockets[1] >= 0) close(sockets[1]);
  }
  void fromCaller(const std::string& bytes) { ::send(sockets[1], bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  lines::LineConfig telnetLine() const { return fdLine(sockets[0], sockets[0], true); }
};

struct AnswerCase {
  const char* name;
  std::string answer;     // what the caller's client sent before the door asked
  std::string boxCorner;  // how the door's 0xC9 reaches it
};

// WithParamInterface adds only the parameter: TestWithParam would bring in a second Test base
// beside the one from TelnetAsking.
class TerminalAnswer : public TelnetAsking, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(TerminalAnswer, DecidesBeforeTheDoorsFirstByte) {
  const AnswerCase& c = GetParam();
  // Sent before start, so both the WILL and the type are already in the socket and start finishes
  // the opening with no step.
  fromCaller(c.answer);
  lines::LineOpening opening(telnetLine(), "QUANDREL_COM1");
  opening.start(0);
  ASSERT_TRUE(opening.done()) << "an answer that is there already decides at once";
  ASSERT_NE(opening.line(), nullptr) << opening.error();
  EXPECT_TRUE(isModem(opening.line())) << "a socket line";
  wireCom1(opening.line());
  transmitThroughUart("\xc9");
  // The order on the wire: the offers and DO TERMINAL-TYPE, then the request for the type that the
  // caller's WILL calls for, then the door's byte.
  const std::string expected = askingNegotiation + telnet_bytes::sendTerminalType + c.boxCorner;
  EXPECT_EQ(readCount(sockets[1], expected.size()), expected);
}

// The byte 0xC9 is the double-line corner in code page 437, U+2554. For xterm-256color it goes out
// as UTF-8, E2 95 94; for the other two types it stays one byte, and the capitals of SYNCTERM make
// no difference.
INSTANTIATE_TEST_SUITE_P(
    Table, TerminalAnswer,
    ::testing::Values(AnswerCase{"Xterm", willTerminalType + terminalTypeIs("xterm-256color"), "\xe2\x95\x94"},
                      AnswerCase{"AnsiBbs", willTerminalType + terminalTypeIs("ansi-bbs"), "\xc9"},
                      AnswerCase{"SyncTermInCapitals", willTerminalType + terminalTypeIs("SYNCTERM"), "\xc9"}),
    test_support::caseName);

TEST_F(TelnetAsking, AClientThatDoesNotAnswerGetsCp437AfterASecond) {
  lines::LineOpening opening(telnetLine(), "QUANDREL_COM1");
  // Not zero, so a deadline that left out the start time would show.
  const uint64_t start = 5'000'000;
  opening.start(start);
  ASSERT_FALSE(opening.done());
  EXPECT_EQ(opening.waitDeadline(), start + lines::terminalTypeWaitMicros);
  EXPECT_EQ(opening.waitDescriptor(), sockets[0]) << "an answer wakes the wait";
  // The deadline itself ends the wait: one microsecond earlier the opening is still undecided, at
  // the exact time it is done.
  opening.step(start + lines::terminalTypeWaitMicros - 1);
  EXPECT_FALSE(opening.done());
  opening.step(start + lines::terminalTypeWaitMicros);
  ASSERT_TRUE(opening.done());
  ASSERT_NE(opening.line(), nullptr);
  wireCom1(opening.line());
  transmitThroughUart("\xc9");
  // No request for the type appears here, because the caller never said WILL; the one extra byte
  // is 0xC9 unchanged.
  EXPECT_EQ(readCount(sockets[1], askingNegotiation.size() + 1), askingNegotiation + "\xc9");
}

TEST_F(TelnetAsking, AClientThatWillNotTellGetsCp437AtOnce) {
  lines::LineOpening opening(telnetLine(), "QUANDREL_COM1");
  opening.start(0);
  ASSERT_FALSE(opening.done());
  fromCaller(telnet_bytes::wontTerminalType);
  // One millisecond after the start, far short of the time limit, so it is the refusal that ends
  // the wait.
  opening.step(1000);
  EXPECT_TRUE(opening.done());
  EXPECT_FALSE(isCharset(opening.line()));
}

TEST_F(TelnetAsking, ACallerWhoLeavesMeanwhileIsNotWaitedFor) {
  lines::LineOpening opening(telnetLine(), "QUANDREL_COM1");
  opening.start(0);
  ASSERT_FALSE(opening.done());
  close(sockets[1]);
  sockets[1] = -1;
  // The step meets the end of the connection. That still gives an opened line and not an error:
  // the caller's absence shows as DCD off.
  opening.step(1000);
  ASSERT_TRUE(opening.done());
  ASSERT_NE(opening.line(), nullptr) << "the door finds no carrier and ends as usual";
  EXPECT_FALSE(opening.line()->modemInputs().dcd);
}

TEST_F(TelnetAsking, CharsetCp437AsksNothing) {
  lines::LineOpening opening(fdLine(sockets[0], sockets[0], true, ModemChoice::off, CharsetChoice::cp437),
                             "QUANDREL_COM1");
  opening.start(0);
  ASSERT_TRUE(opening.done());
  opening.line()->service(0);
  // DO TERMINAL-TYPE is three bytes (IAC, DO, the option), the last ones of askingNegotiation;
  // cutting them leaves the offers alone.
  const std::string plain = askingNegotiation.substr(0, askingNegotiation.size() - 3);
  EXPECT_EQ(readCount(sockets[1], plain.size()), plain);
  EXPECT_EQ(takeWaiting(sockets[1]), "") << "no DO TERMINAL-TYPE";
}

lines::LineConfig listenOn(uint16_t port) { return test_support::tcpListenLine("127.0.0.1", port); }

TEST(ListeningLine, WaitsForOneCallerAndLetsNoOtherIn) {
  platform::test::reset();
  const uint16_t port = test_support::freePort();
  // On the heap so that it can be destroyed in mid-test, while the line it opened goes on working
  // under the UART.
  auto opening = std::make_unique<lines::LineOpening>(listenOn(port), "QUANDREL_COM1");
  opening->start(0);
  ASSERT_FALSE(opening->done()) << opening->error();
  EXPECT_EQ(opening->waitingNotice(), "COM1 waiting for a caller on 127.0.0.1:" + std::to_string(port));
  EXPECT_EQ(opening->waitDeadline(), UINT64_MAX);
  opening->step(0);
  EXPECT_FALSE(opening->done()) << "nobody called yet";
  const int caller = test_support::connectTo(port);
  ASSERT_GE(caller, 0);
  // connectTo can return as soon as the host has completed the connection, before the opening has
  // accepted it, so the step is repeated until it has.
  ASSERT_TRUE(serviceUntil([&] {
    opening->step(0);
    return opening->done();
  }));
  ASSERT_NE(opening->line(), nullptr) << opening->error();
  EXPECT_TRUE(isModem(opening->line()));
  EXPECT_EQ(opening->waitingNotice(), "");
  EXPECT_LT(test_support::connectTo(port), 0) << "the door serves one call";
  wireCom1(opening->line());
  opening.reset();
  transmitThroughUart("hello");
  EXPECT_EQ(readCount(caller, 5), "hello");
  // The reset drops the UART's hold on the line, the last one left, which closes the connection.
  platform::test::reset();
  EXPECT_TRUE(peerClosed(caller)) << "the door's own connection ends with the program";
  close(caller);
}

TEST(ListeningLine, APortInUseIsRefusedByName) {
  const test_support::LoopbackListener taken;
  ASSERT_TRUE(taken.listening());
  const uint16_t port = taken.port;
  lines::LineOpening opening(listenOn(port), "QUANDREL_COM2");
  opening.start(0);
  // A failure also counts as done, so whoever uses an opening has to look at the line before using
  // it; the reason is in error().
  ASSERT_TRUE(opening.done());
  EXPECT_EQ(opening.line(), nullptr);
  EXPECT_EQ(opening.error(), "QUANDREL_COM2: cannot listen on 127.0.0.1:" + std::to_string(port) +
                                 ": Address already in use");
}

struct CheckCase {
  const char* name;
  lines::LineConfig wanted;
  std::string error;  // empty: passes
};

class StartUpCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(StartUpCheck, FindsWhatCanBeFoundWithoutOpening) {
  EXPECT_EQ(lines::checkLine(GetParam().wanted, "QUANDREL_COM1"), GetParam().error);
}

// Descriptors 0 and 2 have to be open in the test process and 991 closed. /dev/null passes this
// check although it is no terminal: that is found at the opening itself. The root directory fails
// already here.
INSTANTIATE_TEST_SUITE_P(
    Table, StartUpCheck,
    ::testing::Values(CheckCase{"OpenDescriptors", fdLine(0, 2), ""},
                      CheckCase{"DescriptorNotOpen", fdLine(0, 991), "QUANDREL_COM1: descriptor 991 is not open"},
                      CheckCase{"ListenOnLoopback", listenOn(2323), ""},
                      CheckCase{"DeviceThere", serialLine("/dev/null"), ""},
                      CheckCase{"DeviceMissing", serialLine("/dev/no-such-tty"),
                                "QUANDREL_COM1: cannot open /dev/no-such-tty: No such file or directory"},
                      CheckCase{"DeviceNotADevice", serialLine("/"), "QUANDREL_COM1: / is not a terminal device"}),
    test_support::caseName);

}  // namespace
}  // namespace line_test
