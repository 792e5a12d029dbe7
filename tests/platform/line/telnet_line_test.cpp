// Telnet on a TCP line: the opening negotiation for character mode, IAC sequences
// filtered out of what the caller sends, 0xFF doubled on the way out, IAC BREAK as a
// break the UART reports.
#include <ostream>

#include "platform/line/line_fixture.h"
#include "platform/line/stream_line.h"
#include "support/named_cases.h"
#include "support/telnet_bytes.h"

namespace line_test {
namespace {

using test_support::PrintTo;

using namespace pc_test;

using telnet_bytes::openingOffers;

// Plays the caller on one end of a TCP pair while a StreamLine in telnet mode works the other. The
// first fixture wires that line to COM1, so the bytes pass through the UART's registers; the later
// one keeps the line to itself and calls its service and read directly. Either setup first takes
// the opening offers off the caller's end, since the answers compared later would otherwise have
// those offers in front.
class TelnetLine : public ::testing::Test {
 protected:
  TcpPair pair;

  void SetUp() override {
    platform::test::reset();
    ASSERT_TRUE(pair.connected());
    wireCom1(std::make_shared<lines::StreamLine>(
        lines::StreamSetup{.inputFd = pair.door, .outputFd = pair.door, .telnet = true}));
    platform::serviceLines();
    ASSERT_EQ(readCount(pair.caller, openingOffers.size()), openingOffers);
  }
  void TearDown() override { platform::test::reset(); }
};

TEST_F(TelnetLine, AnFFSentGoesOnTheWireDoubled) {
  // The literal is split because a hex escape takes in every hex digit after it, so \xffb would be
  // read as one number. Three bytes go in and four come out, the 0xFF twice.
  transmitThroughUart(std::string("a\xff" "b", 3));
  EXPECT_EQ(readCount(pair.caller, 4), std::string("a\xff\xff" "b", 4));
}

struct InputCase {
  const char* name;
  std::string fromCaller;
  std::string toDoor;
};

class TelnetInput : public TelnetLine, public ::testing::WithParamInterface<InputCase> {};

TEST_P(TelnetInput, OnlyTheCallersDataReachesTheUart) {
  const InputCase& c = GetParam();
  // A marker after the case shows that nothing more than `toDoor` came first.
  pair.send(c.fromCaller + "#");
  // Asks for one byte more than the case should yield. For DoubledFFIsOneFF that is two bytes,
  // 0xFF and the marker; a byte that slipped through the filter would stand where the marker is
  // expected.
  EXPECT_EQ(receiveThroughUart(c.toDoor.size() + 1), c.toDoor + "#");
}

// Rows with a 0x00 in their data give an explicit length, since a string built from the bare
// literal would end at that byte.
INSTANTIATE_TEST_SUITE_P(
    Table, TelnetInput,
    ::testing::Values(
        InputCase{"DoubledFFIsOneFF", std::string("\xff\xff", 2), std::string("\xff", 1)},
        InputCase{"NegotiationVanishes", std::string("a\xff\xfb\x18" "b\xff\xfd\x01" "c"), "abc"},
        InputCase{"AnswersToOurOffersVanish", std::string("\xff\xfd\x01\xff\xfb\x00" "x", 7), "x"},
        InputCase{"SubnegotiationVanishes", std::string("a\xff\xfa\x18\x00VT100\xff\xf0" "b", 13), "ab"},
        InputCase{"CommandsVanish", std::string("a\xff\xf1" "b\xff\xf6" "c"), "abc"},
        InputCase{"NulAfterCrIsTheEndOfLine", std::string("1\r\0" "2", 4), "1\r2"},
        InputCase{"NulElsewhereIsData", std::string("\0" "a", 2), std::string("\0" "a", 2)}),
    test_support::caseName);

TEST_F(TelnetLine, RefusedOptionsAreAnswered) {
  pair.send(telnet_bytes::willTerminalType);  // we do not want it
  std::string answer;
  // The three bytes are IAC, DONT and the option. TCP may hand them over in pieces, so the answer
  // grows from one pass to the next.
  ASSERT_TRUE(serviceUntil([&] {
    answer += takeWaiting(pair.caller);
    return answer.size() >= 3;
  }));
  EXPECT_EQ(answer, telnet_bytes::dontTerminalType);
}

TEST_F(TelnetLine, IacBreakArrivesAsABreak) {
  pair.send("x\xff\xf3y");
  std::string bytes;
  uint8_t statusAtBreak = 0;
  ASSERT_TRUE(serviceUntil([&] {
    // LSR is read once per byte and before RBR: its error bits describe the byte about to be read,
    // and reading LSR clears them. Bit 0 clear means no byte is waiting and ends this pass.
    for (uint8_t status; (status = platform::inPort(com1 + lsr)) & 0x01;) {
      const char byte = static_cast<char>(platform::inPort(com1 + rbr));
      // One byte already stored means this is the second, the 0x00 that stands for the break after
      // x.
      if (bytes.size() == 1) statusAtBreak = status;
      bytes.push_back(byte);
    }
    return bytes.size() >= 3;
  }));
  EXPECT_EQ(bytes, std::string("x\0y", 3));
  EXPECT_EQ(statusAtBreak & 0x10, 0x10) << "BI with the 0x00 of the break";
}

}  // namespace
}  // namespace line_test

namespace line_test {
namespace {

using namespace pc_test;

// A telnet line that asks its client for the terminal type (RFC 1091).
class TelnetTerminalType : public ::testing::Test {
 protected:
  TcpPair pair;
  std::shared_ptr<lines::StreamLine> line;

  void SetUp() override {
    platform::test::reset();
    ASSERT_TRUE(pair.connected());
    line = std::make_shared<lines::StreamLine>(
        lines::StreamSetup{.inputFd = pair.door, .outputFd = pair.door, .telnet = true, .askTerminalType = true});
    line->service(0);
    ASSERT_EQ(readCount(pair.caller, openingOffers.size() + 3), openingOffers + telnet_bytes::doTerminalType)
        << "DO TERMINAL-TYPE after the usual offers";
    EXPECT_EQ(line->terminalType().state, lines::TerminalTypeAnswer::State::awaited);
  }
  void TearDown() override {
    line.reset();
    platform::test::reset();
  }
  // Everything the line sends back to `fromClient`, until `count` bytes came.
  std::string answerTo(const std::string& fromClient, size_t count) {
    pair.send(fromClient);
    std::string answer;
    // The result is not checked here: if too few bytes come, the caller's comparison fails on the
    // partial answer.
    serviceUntil([&] {
      line->service(0);
      answer += takeWaiting(pair.caller);
      return answer.size() >= count;
    });
    return answer;
  }
};

TEST_F(TelnetTerminalType, AClientThatAgreesIsAskedAndItsAnswerKept) {
  EXPECT_EQ(answerTo(telnet_bytes::willTerminalType, 6), telnet_bytes::sendTerminalType);
  pair.send(telnet_bytes::terminalTypeIs("XTERM-256COLOR"));
  ASSERT_TRUE(serviceUntil([&] {
    line->service(0);
    return line->terminalType().state != lines::TerminalTypeAnswer::State::awaited;
  }));
  EXPECT_EQ(line->terminalType().state, lines::TerminalTypeAnswer::State::named);
  EXPECT_EQ(line->terminalType().name, "XTERM-256COLOR");
}

TEST_F(TelnetTerminalType, AClientThatWillNotTellIsRefused) {
  pair.send(telnet_bytes::wontTerminalType);
  ASSERT_TRUE(serviceUntil([&] {
    line->service(0);
    return line->terminalType().state != lines::TerminalTypeAnswer::State::awaited;
  }));
  EXPECT_EQ(line->terminalType().state, lines::TerminalTypeAnswer::State::refused);
}

TEST_F(TelnetTerminalType, KeysTypedMeanwhileStayForTheDoor) {
  pair.send(telnet_bytes::willTerminalType + "y");
  std::string keys;
  ASSERT_TRUE(serviceUntil([&] {
    line->service(0);
    lines::Received received;
    while (line->read(received, 0) == lines::ReadResult::good) keys.push_back(static_cast<char>(received.byte));
    return !keys.empty();
  }));
  // The y follows the negotiation in the same send, so a negotiation byte taken for data would
  // stand before it in keys.
  EXPECT_EQ(keys, "y");
}

}  // namespace
}  // namespace line_test
