// QUANDREL_COMn's line and line options: what each accepted value makes of the port,
// and the one-line message for a value that is not accepted.
#include <cstdlib>
#include <ostream>
#include <string>

#include "platform/pc/machine_config.h"
#include "platform/pc/pc_fixture.h"
#include "support/line_configs.h"
#include "support/named_cases.h"

namespace pc_test {
namespace {

using test_support::fdLine;
using test_support::PrintTo;
using test_support::serialLine;
using test_support::stdioLine;
using test_support::tcpListenLine;
using test_support::withWebSocket;

using lines::CharsetChoice;
using lines::LineKind;
using lines::ModemChoice;

// Checks the line part of a port's settings: how a comma-separated value becomes a LineConfig with
// UART type and pacing, or a refusal with an exact message. GoodLine and BadLine feed table rows
// to parsePortConfig, which judges one value alone. The LineEnvironment tests go through
// configureFromEnvironment, which puts the variable and its value in front of the problem and also
// compares ports with each other. That call changes configuration that outlives a test, so the
// fixture undoes it afterwards.
struct LineCase {
  const char* name;
  const char* value;
  lines::LineConfig expected;
  // What a value without uart= or pace yields, so a row gives these two only when its value
  // changes them.
  pc::UartType type = pc::UartType::uart16550A;
  bool pace = false;
};

class GoodLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(GoodLine, ParsesAsDocumented) {
  const LineCase& c = GetParam();
  pc::PortConfig config;
  std::string problem;
  ASSERT_TRUE(pc::parsePortConfig(c.value, config, &problem)) << problem;
  // Compares the line as a whole, so one row covers several fields: "fd:4,telnet,charset=CP437"
  // must give descriptor 4 both ways, telnet on, modem byLine and charset cp437.
  EXPECT_EQ(config.line, c.expected);
  EXPECT_EQ(config.type, c.type);
  EXPECT_EQ(config.options.pace, c.pace);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GoodLine,
    ::testing::Values(
        LineCase{"TcpListen", "tcp-listen:127.0.0.1:2323", tcpListenLine("127.0.0.1", 2323)},
        LineCase{"TcpListenWithTelnet", "tcp-listen:127.0.0.1:2323,telnet", tcpListenLine("127.0.0.1", 2323, true)},
        LineCase{"OptionsBeforeTheLine", "telnet,modem,charset=utf8,tcp-listen:localhost:23",
                 tcpListenLine("localhost", 23, true, ModemChoice::on, CharsetChoice::utf8)},
        LineCase{"NoModemOnASocket", "fd:3,telnet,nomodem", fdLine(3, 3, true, ModemChoice::off)},
        LineCase{"TheLastModemSettingCounts", "fd:3,nomodem,modem", fdLine(3, 3, false, ModemChoice::on)},
        LineCase{"CharsetAutoWithTelnet", "fd:4,telnet,charset=auto",
                 fdLine(4, 4, true, ModemChoice::byLine, CharsetChoice::askClient)},
        LineCase{"CharsetCp437", "fd:4,telnet,charset=CP437",
                 fdLine(4, 4, true, ModemChoice::byLine, CharsetChoice::cp437)},
        LineCase{"CharsetUtf8OnASerialDevice", "serial:/dev/ttyS0,charset=utf8",
                 serialLine("/dev/ttyS0", ModemChoice::byLine, CharsetChoice::utf8)},
        LineCase{"BracketedIpv6Host", "tcp-listen:[::1]:65535", tcpListenLine("[::1]", 65535)},
        LineCase{"KindInCapitals", "TCP-LISTEN:10.0.0.5:2323,TELNET", tcpListenLine("10.0.0.5", 2323, true)},
        LineCase{"OneDescriptor", "fd:3", fdLine(3, 3)},
        LineCase{"TwoDescriptors", "fd:0:1,telnet", fdLine(0, 1, true)},
        LineCase{"Stdio", "stdio", stdioLine()},
        LineCase{"SerialKeepsTheDeviceName", "serial:/dev/ttyUSB0,uart=16450",
                 serialLine("/dev/ttyUSB0"), pc::UartType::uart16450},
        LineCase{"SerialWithModemAndPace", "serial:/dev/ttyS1,modem,pace",
                 serialLine("/dev/ttyS1", ModemChoice::on), pc::UartType::uart16550A, true},
        LineCase{"UartAlone", "uart=8250", {}, pc::UartType::uart8250},
        LineCase{"WebSocket", "tcp-listen:0.0.0.0:8023,websocket", withWebSocket(tcpListenLine("0.0.0.0", 8023))},
        LineCase{"WebSocketWithTelnetAndOrigins",
                 "websocket,origin=https://BBS.example,telnet,fd:3,origin=http://localhost:8080",
                 withWebSocket(fdLine(3, 3, true), lines::WebSocketChoice::handshake,
                               {"https://bbs.example", "http://localhost:8080"})},
        LineCase{"WebSocketOpenAlready", "fd:0,websocket=open,charset=utf8",
                 withWebSocket(fdLine(0, 0, false, ModemChoice::byLine, CharsetChoice::utf8),
                               lines::WebSocketChoice::open)}),
    test_support::caseName);

// The problem is compared in full, so rewording a message in the parser means changing it here.
struct BadCase {
  const char* name;
  const char* value;
  std::string problem;  // what the message says is expected
};

// The problem of one word: the word, quoted as it stands, and what was expected.
std::string wrongWord(const std::string& word, const std::string& expected) { return "\"" + word + "\": " + expected; }

class BadLine : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadLine, IsRefusedWithWhatIsExpected) {
  const BadCase& c = GetParam();
  pc::PortConfig config;
  config.type = pc::UartType::uart8250;  // left alone on failure
  std::string problem;
  EXPECT_FALSE(pc::parsePortConfig(c.value, config, &problem));
  EXPECT_EQ(problem, c.problem);
  EXPECT_EQ(config.type, pc::UartType::uart8250);
  // Earlier good words must leave no trace: in "fd:3,stdio" the fd:3 is well formed and only stdio
  // is refused, yet the line stays none.
  EXPECT_EQ(config.line.kind, LineKind::none);
}

// Answers a value of the wrong shape. A numeric port outside 1 to 65535 gets the range message
// instead, with the number as typed.
constexpr const char* tcpExpected = "expected tcp-listen:HOST:PORT";
constexpr const char* fdExpected = "expected fd:N or fd:IN:OUT with descriptor numbers";
// Used without wrongWord, because no single word is wrong. The parser can decide this only after
// the last word, as GoodLine accepts options in front of their line.
constexpr const char* withoutALine =
    "expected a line (tcp-listen:HOST:PORT, fd:N, stdio, serial:DEVICE) for telnet, modem and charset";

// Messages come in two forms: a fault in one word quotes that word, while a clash between
// settings, such as telnet on a serial device, gives the expectation alone. The upper port bound
// is tested from both sides, 65536 here and 65535 in GoodLine. Words are not trimmed, so the space
// in ", telnet" makes " telnet" an unknown setting and shows inside the quotes.
INSTANTIATE_TEST_SUITE_P(
    Table, BadLine,
    ::testing::Values(
        BadCase{"TcpWithoutHost", "tcp-listen:2323", wrongWord("tcp-listen:2323", tcpExpected)},
        BadCase{"TcpEmptyHost", "tcp-listen::2323", wrongWord("tcp-listen::2323", tcpExpected)},
        BadCase{"TcpWithoutPort", "tcp-listen:127.0.0.1:", wrongWord("tcp-listen:127.0.0.1:", tcpExpected)},
        BadCase{"TcpPortZero", "tcp-listen:127.0.0.1:0", wrongWord("tcp-listen:127.0.0.1:0", "expected a port number from 1 to 65535, not 0")},
        BadCase{"TcpPortTooBig", "tcp-listen:127.0.0.1:65536", wrongWord("tcp-listen:127.0.0.1:65536", "expected a port number from 1 to 65535, not 65536")},
        BadCase{"TcpPortFarTooBig", "tcp-listen:127.0.0.1:9999999", wrongWord("tcp-listen:127.0.0.1:9999999", "expected a port number from 1 to 65535, not 9999999")},
        BadCase{"TcpPortNotANumber", "tcp-listen:127.0.0.1:telnet", wrongWord("tcp-listen:127.0.0.1:telnet", tcpExpected)},
        BadCase{"TcpNothing", "tcp-listen", wrongWord("tcp-listen", tcpExpected)},
        BadCase{"FdNothing", "fd:", wrongWord("fd:", fdExpected)},
        BadCase{"FdNotANumber", "fd:x", wrongWord("fd:x", fdExpected)},
        BadCase{"FdNegative", "fd:-1", wrongWord("fd:-1", fdExpected)},
        BadCase{"FdSecondMissing", "fd:3:", wrongWord("fd:3:", fdExpected)},
        BadCase{"StdioWithTarget", "stdio:1", wrongWord("stdio:1", "expected stdio alone")},
        BadCase{"SerialWithoutDevice", "serial:", wrongWord("serial:", "expected serial:DEVICE, e.g. serial:/dev/ttyS0")},
        BadCase{"TwoLines", "fd:3,stdio", wrongWord("stdio", "expected one line only")},
        BadCase{"TelnetWithoutALine", "telnet", withoutALine},
        BadCase{"ModemWithoutALine", "uart=8250,modem", withoutALine},
        BadCase{"NoModemWithoutALine", "nomodem", withoutALine},
        BadCase{"CharsetWithoutALine", "charset=utf8", withoutALine},
        BadCase{"CharsetUnknown", "fd:3,charset=latin1", wrongWord("charset=latin1", "expected charset=cp437, charset=utf8 or charset=auto")},
        BadCase{"CharsetEmpty", "fd:3,charset=", wrongWord("charset=", "expected charset=cp437, charset=utf8 or charset=auto")},
        BadCase{"CharsetAutoWithoutTelnet", "fd:3,charset=auto",
                "expected charset=auto only with telnet, which asks the client's terminal type"},
        BadCase{"SpaceBeforeAnOption", "tcp-listen:127.0.0.1:2323, telnet",
                wrongWord(" telnet", "expected a comma-separated list of one line (tcp-listen:HOST:PORT, fd:N, "
                                     "fd:IN:OUT, stdio, serial:DEVICE) and the options telnet, websocket, "
                                     "origin=URL, modem, nomodem, charset=cp437|utf8|auto, pace, "
                                     "uart=8250|16450|16550|16550a|none")},
        BadCase{"NoSuchUart", "fd:3,uart=16551",
                wrongWord("uart=16551", "16551 is no UART type; expected uart=8250, uart=16450, uart=16550, "
                                        "uart=16550a or uart=none")},
        BadCase{"TelnetOnASerialDevice", "serial:/dev/ttyS0,telnet", "expected telnet only on tcp-listen, fd and stdio lines"},
        BadCase{"WebSocketOnASerialDevice", "serial:/dev/ttyS0,websocket",
                "expected websocket only on tcp-listen, fd and stdio lines"},
        BadCase{"OriginWithoutWebSocket", "fd:3,origin=https://bbs.example",
                "expected origin= only with websocket, whose handshake it checks"},
        BadCase{"OriginNotAnOrigin", "fd:3,websocket,origin=bbs.example",
                wrongWord("origin=bbs.example", "expected origin=SCHEME://HOST[:PORT] (a page's origin) or origin=*")},
        BadCase{"CharsetAutoOnAWebSocketWithoutTelnet", "fd:3,websocket,charset=auto",
                "expected charset=auto only with telnet, which asks the client's terminal type"}),
    test_support::caseName);

class LineEnvironment : public PcTest {
 protected:
  void TearDown() override {
    for (const char* name : {"QUANDREL_COM1", "QUANDREL_COM2", "QUANDREL_COM3", "QUANDREL_COM4"}) unsetenv(name);
    // Reads the cleared variables; called before the loop, it would put the test's lines in force
    // again. Without it, COM1 on stdio would carry over into later tests.
    pc::configureFromEnvironment();
    PcTest::TearDown();
  }
};

TEST_F(LineEnvironment, ABadLineNamesTheVariableAndTheForm) {
  setenv("QUANDREL_COM1", "tcp-listen:2323", 1);
  // Variable, value, then the parser's problem, which quotes the wrong word. The value is a single
  // word here, so it appears twice.
  EXPECT_EQ(pc::configureFromEnvironment(),
            "QUANDREL_COM1=tcp-listen:2323: \"tcp-listen:2323\": expected tcp-listen:HOST:PORT");
}

TEST_F(LineEnvironment, AnUnknownSettingListsEverythingAccepted) {
  setenv("QUANDREL_COM2", "fd:3,fast", 1);
  const std::string error = pc::configureFromEnvironment();
  // Position 0 means the message starts this way. Only fast is quoted, as fd:3 is well formed; the
  // long list that follows is checked piece by piece.
  EXPECT_EQ(error.find("QUANDREL_COM2=fd:3,fast: \"fast\": expected"), 0u) << error;
  for (const char* part : {"tcp-listen:HOST:PORT", "fd:N", "stdio", "serial:DEVICE", "telnet", "modem", "nomodem",
                           "charset=cp437|utf8|auto", "pace"}) {
    EXPECT_NE(error.find(part), std::string::npos) << part;
  }
}

TEST_F(LineEnvironment, StdioServesOnePortOnly) {
  // Each of the two values is valid by itself, so the conflict shows only when the ports are
  // compared.
  setenv("QUANDREL_COM1", "stdio", 1);
  setenv("QUANDREL_COM2", "stdio,telnet", 1);
  // The later port is blamed, and no word is quoted, since stdio itself is well formed.
  EXPECT_EQ(pc::configureFromEnvironment(), "QUANDREL_COM2=stdio,telnet: expected stdio on one port only");
  // One refused port holds back the others: COM1's valid stdio is not taken over either.
  EXPECT_FALSE(pc::standardIoIsALine()) << "the configuration in force is unchanged";
  unsetenv("QUANDREL_COM2");
  ASSERT_EQ(pc::configureFromEnvironment(), "");
  // True as soon as the configuration is accepted, with no machine reset in between.
  EXPECT_TRUE(pc::standardIoIsALine());
}

}  // namespace
}  // namespace pc_test
