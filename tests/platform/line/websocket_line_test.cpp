// A COM port wired to a WebSocket over loopback, with the test's own client on the
// far side: the opening handshake and what it refuses, then frames both ways through
// the UART, the control frames, the frames the protocol refuses, and the ends of a
// call from either side.
#include <sys/socket.h>

#include <ostream>

#include "platform/line/line_fixture.h"
#include "platform/line/websocket_codec.h"
#include "platform/line/websocket_handshake.h"
#include "support/named_cases.h"
#include "support/telnet_bytes.h"
#include "support/websocket_client.h"

namespace line_test {
namespace {

using namespace pc_test;
using test_support::clientClose;
using test_support::clientFrame;
using test_support::closeStatusOf;
using test_support::PrintTo;
using test_support::readResponseHead;
using test_support::upgradeRequest;
using test_support::WebSocketReader;

// One descriptor serves both directions. The character set is fixed here, so the opening has no
// reason to ask the client for its terminal type and can finish in one start, even with telnet on.
// An empty origins list leaves the rule that an Origin must match the Host; a filled one replaces
// that rule.
lines::LineConfig websocketLine(int fd, bool telnet = false, std::vector<std::string> origins = {}) {
  lines::LineConfig wanted = fdLine(fd, fd, telnet, lines::ModemChoice::off, lines::CharsetChoice::cp437);
  wanted.websocket = lines::WebSocketChoice::handshake;
  wanted.origins = std::move(origins);
  return wanted;
}

// The hash is checked alone with the standard's sample pair, so that a failure here points at the
// hash and not at the layout of the answer.
TEST(WebSocketAccept, IsTheHashOfTheKeyAsTheRfcShowsIt) {
  EXPECT_EQ(lines::acceptForKey(test_support::wsSampleKey), test_support::wsSampleAccept);
}

// The codec is driven without a socket: the client's frame goes in, the message comes out in
// payload, and what the codec wants sent back comes out in wire. A message one byte over the bound
// yields no payload at all, not a shortened one, and ends the codec.
TEST(WebSocketBound, TheLongestMessageIsTakenWholeAndOneByteMoreIsRefused) {
  for (const size_t length : {lines::largestMessage, lines::largestMessage + 1}) {
    lines::WebSocketCodec codec;
    const std::string frame = clientFrame(test_support::wsBinary, std::string(length, 'z'));
    std::string payload;
    std::string wire;
    codec.decode(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(frame.data()), frame.size()), payload,
                 wire);
    const bool fits = length <= lines::largestMessage;
    EXPECT_EQ(payload.size(), fits ? length : 0u);
    EXPECT_EQ(codec.ended(), !fits);
    // closeStatusOf gives -1 when there is no close frame, so the message that fits must also
    // cause no close. 1009 is the protocol's status for a message too big.
    EXPECT_EQ(closeStatusOf(test_support::takeFrames(wire)), fits ? -1 : 1009);
  }
}

struct HandshakeCase {
  const char* name;
  std::string request;
  std::vector<std::string> origins;
  std::string statusLine;  // the answer's first line
  std::string inAnswer;    // and a text the answer holds
};

// The fixture only makes the connection. Each case builds its own LineOpening, because the origins
// differ from case to case.
class Handshake : public ::testing::TestWithParam<HandshakeCase> {
 protected:
  TcpPair pair;
  void SetUp() override { platform::test::reset(); }
  void TearDown() override { platform::test::reset(); }
};

// The whole request is sent before the opening starts, so a single start(0) must read it, answer
// it and be done, with no further steps. The case then checks both sides: what the client was
// told, and whether a line came out.
TEST_P(Handshake, IsAnsweredAsTheRfcSaysAndOnlyAnUpgradeMakesACall) {
  const HandshakeCase& c = GetParam();
  ASSERT_TRUE(pair.connected());
  pair.send(c.request);
  lines::LineOpening opening(websocketLine(pair.door, false, c.origins), "QUANDREL_COM1");
  opening.start(0);
  ASSERT_TRUE(opening.done());
  std::string after;
  const std::string head = readResponseHead(pair.caller, after);
  EXPECT_EQ(head.substr(0, head.find("\r\n")), c.statusLine);
  // The text may stand in a header (Allow: GET) or in the body (the page's title), and
  // readResponseHead puts what it read beyond the head into after, so both are searched.
  EXPECT_NE((head + after).find(c.inAnswer), std::string::npos) << head;
  // The expected outcome is taken from the status line: 101 must give a line, and every other
  // status must give none, close the connection and name the setting in the error.
  const bool upgraded = c.statusLine.find(" 101 ") != std::string::npos;
  EXPECT_EQ(opening.line() != nullptr, upgraded) << opening.error();
  if (!upgraded) {
    EXPECT_TRUE(peerClosed(pair.caller)) << "a refused caller is let go";
    EXPECT_NE(opening.error().find("QUANDREL_COM1"), std::string::npos);
  }
}

// The filler header alone is 9000 characters, which takes the head past the limit of 8192 that the
// answer names.
const std::string tooLong = upgradeRequest("127.0.0.1", "X-Filler: " + std::string(9000, 'x') + "\r\n");

// Some rows fix rules that are easy to lose. The subprotocol is matched in either case but
// answered as "binary", and its header must be the last one. The short key is well-formed base64,
// but eight characters with one pad make only 5 bytes, not 16. The query is ignored when the page
// is looked up. Listed origins are compared without regard to case, and once there is a list, an
// origin equal to the Host is refused too.
INSTANTIATE_TEST_SUITE_P(
    Table, Handshake,
    ::testing::Values(
        HandshakeCase{"Good", upgradeRequest(), {}, "HTTP/1.1 101 Switching Protocols",
                      "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"},
        HandshakeCase{"SameOriginAsTheHost", upgradeRequest("127.0.0.1:8023", "Origin: http://127.0.0.1:8023\r\n"),
                      {}, "HTTP/1.1 101 Switching Protocols", "Upgrade: websocket"},
        HandshakeCase{"SubprotocolWeSpeak",
                      upgradeRequest("127.0.0.1", "Sec-WebSocket-Protocol: base64, Binary\r\n"), {},
                      "HTTP/1.1 101 Switching Protocols", "\r\nSec-WebSocket-Protocol: binary\r\n\r\n"},
        HandshakeCase{"WrongVersion",
                      "GET / HTTP/1.1\r\nHost: h\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 8\r\n\r\n",
                      {}, "HTTP/1.1 426 Upgrade Required", "Sec-WebSocket-Version: 13"},
        HandshakeCase{"MissingKey",
                      "GET / HTTP/1.1\r\nHost: h\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                      "Sec-WebSocket-Version: 13\r\n\r\n",
                      {}, "HTTP/1.1 400 Bad Request", "Sec-WebSocket-Key"},
        HandshakeCase{"KeyNotSixteenBytes",
                      "GET / HTTP/1.1\r\nHost: h\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                      "Sec-WebSocket-Key: c2hvcnQ=\r\nSec-WebSocket-Version: 13\r\n\r\n",
                      {}, "HTTP/1.1 400 Bad Request", "Sec-WebSocket-Key"},
        HandshakeCase{"NotAnUpgrade", "GET /bbs HTTP/1.1\r\nHost: h\r\n\r\n", {}, "HTTP/1.1 404 Not Found",
                      "no such page: /bbs"},
        HandshakeCase{"ThePage", "GET /?door=x HTTP/1.1\r\nHost: h\r\n\r\n", {}, "HTTP/1.1 200 OK",
                      "<title>Quandrel</title>"},
        HandshakeCase{"NotAGet", "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\n\r\n", {},
                      "HTTP/1.1 405 Method Not Allowed", "Allow: GET"},
        HandshakeCase{"NoHttpAtAll", "hello door\r\n\r\n", {}, "HTTP/1.1 400 Bad Request", "expected an HTTP request"},
        HandshakeCase{"BadOrigin", upgradeRequest("127.0.0.1", "Origin: http://elsewhere.example\r\n"), {},
                      "HTTP/1.1 403 Forbidden", "http://elsewhere.example"},
        HandshakeCase{"ListedOrigin", upgradeRequest("127.0.0.1", "Origin: https://BBS.example\r\n"),
                      {"https://bbs.example"}, "HTTP/1.1 101 Switching Protocols", "Sec-WebSocket-Accept"},
        HandshakeCase{"TheHostIsNoLongerEnoughWithAList",
                      upgradeRequest("127.0.0.1", "Origin: http://127.0.0.1\r\n"), {"https://bbs.example"},
                      "HTTP/1.1 403 Forbidden", "may not call"},
        HandshakeCase{"HeadTooLong", tooLong, {}, "HTTP/1.1 431 Request Header Fields Too Large", "8192"}),
    test_support::caseName);

// Time reaches the opening only as the argument of start and step, so the bound is tested to the
// microsecond without waiting: one before it the opening is still pending, and at the bound itself
// it is refused.
TEST(HandshakeTime, AClientThatNeverEndsItsRequestIsRefusedOnceTheBoundHasPassed) {
  platform::test::reset();
  TcpPair pair;
  ASSERT_TRUE(pair.connected());
  pair.send("GET / HTTP/1.1\r\nHost: h\r\n");  // no blank line: the head never ends
  lines::LineOpening opening(websocketLine(pair.door), "QUANDREL_COM1");
  opening.start(0);
  ASSERT_FALSE(opening.done());
  // The opening started at 0, so the absolute deadline equals the length of the wait.
  EXPECT_EQ(opening.waitDeadline(), lines::handshakeWaitMicros);
  opening.step(lines::handshakeWaitMicros - 1);
  EXPECT_FALSE(opening.done()) << "still within the bound";
  opening.step(lines::handshakeWaitMicros);
  ASSERT_TRUE(opening.done());
  EXPECT_EQ(opening.line(), nullptr);
  std::string after;
  // The client still gets an HTTP answer before it is let go. The 25 characters compared end
  // inside the reason phrase.
  EXPECT_EQ(readResponseHead(pair.caller, after).substr(0, 25), "HTTP/1.1 408 Request Time");
  platform::test::reset();
}

// A call made: the handshake answered, COM1 wired to the line.
class WebSocketCall : public ::testing::Test {
 protected:
  TcpPair pair;
  WebSocketReader client;
  std::shared_ptr<lines::Line> line;

  // The order matters: the request must be waiting before openAtOnce, and the answer's head must
  // be read off before the frame reader takes over the socket. The UART is wired last, so no
  // character of a test can get in before the handshake is over.
  void SetUp() override {
    platform::test::reset();
    ASSERT_TRUE(pair.connected());
    pair.send(upgradeRequest());
    std::string error;
    line = openAtOnce(websocketLine(pair.door, telnet()), "QUANDREL_COM1", error);
    ASSERT_NE(line, nullptr) << error;
    std::string after;
    ASSERT_EQ(readResponseHead(pair.caller, after).substr(0, 12), "HTTP/1.1 101");
    client.fd = pair.caller;
    // Bytes read beyond the head already belong to frames. Without handing them over, the reader
    // would start in the middle of the stream.
    client.unparsed = after;
    wireCom1(line);
  }
  void TearDown() override { platform::test::reset(); }
  // Read by SetUp, not by a constructor, so an override in a derived fixture takes effect.
  virtual bool telnet() const { return false; }

  // The register's name is qualified because this function hides it. Reading MSR clears its delta
  // bits, so a test that wants to see a delta must not call carrier() first.
  static uint8_t msr() { return platform::inPort(com1 + pc_test::msr); }
  bool carrier() const { return (msr() & 0x80) != 0; }
  // Services the machine until carrier drops.
  bool carrierDrops() {
    return serviceUntil([this] { return !carrier(); });
  }
};

// Only a client masks its frames; a server must not. The 0xFF shows that without telnet the byte
// is neither doubled nor turned into UTF-8. The number of frames is left open, since it depends on
// how the UART's characters fall into service steps.
TEST_F(WebSocketCall, TheDoorsBytesLeaveInUnmaskedBinaryFrames) {
  transmitThroughUart("HELLO\xff");
  EXPECT_EQ(client.payloadUntil("HELLO\xff"), "HELLO\xff");
  ASSERT_FALSE(client.frames.empty());
  for (const auto& frame : client.frames) {
    EXPECT_EQ(frame.opcode, test_support::wsBinary);
    EXPECT_FALSE(frame.masked);
  }
}

// The bytes go straight to the line, so the UART's pace plays no part. The three writes stay in
// the line until service(), which sends them as one frame with ABCDE.
TEST_F(WebSocketCall, WhatTheDoorWritesBetweenTwoStepsIsOneFrame) {
  for (const std::string part : {"AB", "CD", "E"}) {
    line->write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(part.data()), part.size()), 0);
  }
  line->service(0);
  EXPECT_EQ(client.payloadUntil("ABCDE"), "ABCDE");
  EXPECT_EQ(client.frames.size(), 1u) << "gathered, not one frame per write";
}

struct InboundCase {
  const char* name;
  std::string frames;  // what the client sends
  std::string typed;   // what the UART receives
};

class Inbound : public WebSocketCall, public ::testing::WithParamInterface<InboundCase> {};

// The UART is read for exactly as many characters as the case expects, so the carrier check after
// it shows that the frames did not end the call.
TEST_P(Inbound, DataMessagesReachTheUartWithCarrierKept) {
  pair.send(GetParam().frames);
  EXPECT_EQ(receiveThroughUart(GetParam().typed.size()), GetParam().typed);
  EXPECT_TRUE(carrier());
}

// The false passed to clientFrame leaves the final flag off, so the message goes on in the next
// frame. A ping may come between two fragments: its "p" must not get into the data, and "c" must
// still join "ab". The binary case gives its length because a NUL would otherwise cut the string
// short.
INSTANTIATE_TEST_SUITE_P(
    Table, Inbound,
    ::testing::Values(
        InboundCase{"Binary", clientFrame(test_support::wsBinary, std::string("a\r\xff\x00", 4)),
                    std::string("a\r\xff\x00", 4)},
        InboundCase{"Text", clientFrame(test_support::wsText, "yes\r"), "yes\r"},
        InboundCase{"Fragmented", clientFrame(test_support::wsText, "he", false) +
                                      clientFrame(test_support::wsContinuation, "ll", false) +
                                      clientFrame(test_support::wsContinuation, "o", true),
                    "hello"},
        InboundCase{"PingBetweenFragments", clientFrame(test_support::wsBinary, "ab", false) +
                                                clientFrame(test_support::wsPing, "p") +
                                                clientFrame(test_support::wsContinuation, "c", true),
                    "abc"}),
    test_support::caseName);

TEST_F(WebSocketCall, APingIsAnsweredWithItsPong) {
  pair.send(clientFrame(test_support::wsPing, "are you there"));
  platform::serviceLines();
  // This must be asserted first: the loop below checks only pongs and would pass if there were
  // none.
  ASSERT_TRUE(client.frameCame(test_support::wsPong));
  for (const auto& frame : client.frames) {
    if (frame.opcode == test_support::wsPong) {
      EXPECT_EQ(frame.payload, "are you there");
    }
  }
  EXPECT_TRUE(carrier());
}

struct RefusedCase {
  const char* name;
  std::string frames;
  int status;  // of the close the line answers with
};

class Refused : public WebSocketCall, public ::testing::WithParamInterface<RefusedCase> {};

// Carrier is waited for first, because that wait is what runs the line so that it reads the frames
// and answers. Only then does the client read to the end of the connection and look for the close.
TEST_P(Refused, EndsTheCallWithTheRfcsCloseAndDropsCarrier) {
  pair.send(GetParam().frames);
  ASSERT_TRUE(carrierDrops());
  EXPECT_TRUE(client.untilClosed()) << "the connection ends";
  EXPECT_EQ(closeStatusOf(client.frames), GetParam().status);
  // LSR bit 0 is data ready. It must be clear even where part of the message was good, such as the
  // "ok" before the bad UTF-8 or a first fragment that fits the bound by itself.
  EXPECT_EQ(platform::inPort(com1 + lsr) & 0x01, 0) << "nothing of it reaches the door";
}

// A caller's own close is answered with its status, 1000. The others are 1002 for a breach of the
// protocol, 1007 for text that is not UTF-8 and 1009 for too much data. The fragments show that
// the bound holds for the whole message: the first is exactly as long as allowed, and one more
// byte is too many.
INSTANTIATE_TEST_SUITE_P(
    Table, Refused,
    ::testing::Values(
        RefusedCase{"CloseFromTheCaller", clientClose(1000), 1000},
        RefusedCase{"Unmasked", clientFrame(test_support::wsBinary, "x", true, false), 1002},
        RefusedCase{"Oversized", clientFrame(test_support::wsBinary, std::string(lines::largestMessage + 1, 'z')),
                    1009},
        RefusedCase{"OversizedInFragments",
                    clientFrame(test_support::wsBinary, std::string(lines::largestMessage, 'z'), false) +
                        clientFrame(test_support::wsContinuation, "z"),
                    1009},
        RefusedCase{"BadUtf8InText", clientFrame(test_support::wsText, "ok\xff\xfe"), 1007},
        RefusedCase{"ContinuationWithNothingToContinue", clientFrame(test_support::wsContinuation, "x"), 1002},
        RefusedCase{"UnknownOpcode", clientFrame(0x3, "x"), 1002}),
    test_support::caseName);

// No close frame comes here, so the end of the socket alone must drop carrier. The client still
// holds the old descriptor number and must not be used after this.
TEST_F(WebSocketCall, ADroppedConnectionIsALostCarrier) {
  close(pair.caller);
  pair.caller = -1;
  EXPECT_TRUE(carrierDrops());
}

// The first service step runs with DTR just off, the second 250 ms later, which is past the
// debounce, so the line hangs up. The close frame must follow the data: BYE is still delivered
// whole before status 1000.
TEST_F(WebSocketCall, TheDoorsHangUpSendsACloseThenEndsTheConnection) {
  transmitThroughUart("BYE");
  platform::outPort(com1 + pc_test::mcr, 0x0A);  // DTR off
  platform::serviceLines();
  platform::test::advanceMs(250);
  platform::serviceLines();
  EXPECT_TRUE(client.untilClosed());
  EXPECT_EQ(test_support::payloadOf(client.frames), "BYE") << "what came before the hang-up still goes";
  EXPECT_EQ(closeStatusOf(client.frames), 1000);
  EXPECT_FALSE(carrier());
}

// Closing the line directly needs neither DTR nor the debounce, and no service step follows, so
// close() itself must get the frame out.
TEST_F(WebSocketCall, TheProgramsEndSendsACloseToo) {
  line->close();
  EXPECT_TRUE(client.untilClosed());
  EXPECT_EQ(closeStatusOf(client.frames), 1000);
}

class TelnetInFrames : public WebSocketCall {
 protected:
  bool telnet() const override { return true; }
};

// Telnet works on the payload, inside the framing. The door's 0xFF leaves doubled, since a single
// one would start a telnet command. payloadUntil returns everything since the start, so the offers
// are expected again in front of it. Inbound, the five bytes FF FF q CR NUL become three: the pair
// is one 0xFF, and the NUL after CR is dropped.
TEST_F(TelnetInFrames, TheNegotiationAndTheDataTravelInsideTheFrames) {
  platform::serviceLines();
  EXPECT_EQ(client.payloadUntil(telnet_bytes::openingOffers), telnet_bytes::openingOffers);
  transmitThroughUart("\xff");
  EXPECT_EQ(client.payloadUntil(telnet_bytes::openingOffers + "\xff\xff"), telnet_bytes::openingOffers + "\xff\xff");
  pair.send(clientFrame(test_support::wsBinary, std::string("\xff\xffq\r\x00", 5)));
  EXPECT_EQ(receiveThroughUart(3), "\xffq\r");
}

// A web terminal that speaks telnet is asked its terminal type inside the frames, as
// a telnet client is on a bare socket, and its answer decides the character set.
TEST(TelnetInFramesAsked, TheTerminalTypeDecidesTheCharacterSet) {
  platform::test::reset();
  TcpPair pair;
  ASSERT_TRUE(pair.connected());
  pair.send(upgradeRequest());
  // No character set is given here, unlike in websocketLine, so the opening has to ask for the
  // terminal type before it can choose one.
  lines::LineOpening opening(test_support::withWebSocket(fdLine(pair.door, pair.door, true, lines::ModemChoice::off)),
                             "QUANDREL_COM1");
  opening.start(0);
  ASSERT_FALSE(opening.done()) << "the client is asked first";
  WebSocketReader client;
  client.fd = pair.caller;
  // The first telnet question may arrive together with the head, so the remainder goes straight
  // into the reader's buffer.
  ASSERT_EQ(readResponseHead(pair.caller, client.unparsed).substr(0, 12), "HTTP/1.1 101");
  EXPECT_NE(client.payloadUntil(telnet_bytes::doTerminalType).find(telnet_bytes::doTerminalType), std::string::npos);
  pair.send(clientFrame(test_support::wsBinary, telnet_bytes::willTerminalType));
  // Each answer needs a step to be read: the client's consent brings the request for the type, and
  // the type itself lets the opening finish.
  opening.step(1000);
  EXPECT_NE(client.payloadUntil(telnet_bytes::sendTerminalType).find(telnet_bytes::sendTerminalType),
            std::string::npos);
  pair.send(clientFrame(test_support::wsBinary, telnet_bytes::terminalTypeIs("xterm")));
  ASSERT_TRUE(serviceUntil([&] {
    opening.step(2000);
    return opening.done();
  }));
  ASSERT_NE(opening.line(), nullptr) << opening.error();
  // 0xC9 is the double-line upper left corner in code page 437, U+2554 in Unicode, which is E2 95
  // 94 in UTF-8. Had the line stayed with code page 437, the single byte C9 would arrive instead.
  const uint8_t boxCorner = 0xC9;
  opening.line()->write(std::span<const uint8_t>(&boxCorner, 1), 3000);
  opening.line()->service(3000);
  EXPECT_NE(client.payloadUntil("\xe2\x95\x94").find("\xe2\x95\x94"), std::string::npos) << "UTF-8 for an xterm";
  platform::test::reset();
}

}  // namespace
}  // namespace line_test
