// The virtual Hayes modem: when three escape characters are an escape (guard times
// of silence around them), the numeric result codes, ATH hanging the line up, and
// data that only looked like an escape passing on in order.
#include <sys/socket.h>

#include <vector>

#include <ostream>

#include "platform/calls/clock.h"
#include "platform/line/line_fixture.h"
#include "platform/line/stream_line.h"
#include "platform/line/virtual_modem.h"
#include "support/named_cases.h"
#include "support/scripted_line.h"

namespace line_test {
namespace {

using test_support::PrintTo;

// What the modem gave the UART, read through the Line contract.
std::string readAll(lines::Line& line) {
  std::string got;
  lines::Received received;
  while (line.read(received, platform::machineMicros()) == lines::ReadResult::good) got.push_back(static_cast<char>(received.byte));
  return got;
}

void send(lines::Line& line, std::string_view bytes) {
  line.write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
             platform::machineMicros());
}

struct Step {
  uint32_t afterMs;  // virtual time before the bytes are written
  std::string bytes;
};

struct EscapeCase {
  const char* name;
  std::vector<Step> steps;
  bool escaped;            // in command mode afterwards, "0" CR given
  std::string passedOn;    // what reached the line
};

class Escape : public ::testing::TestWithParam<EscapeCase> {
 protected:
  void SetUp() override { platform::test::reset(); }
};

TEST_P(Escape, IsRecognisedOnlyWithItsGuardTimes) {
  const EscapeCase& c = GetParam();
  auto inner = std::make_shared<lines::ScriptedLine>();
  lines::VirtualModem modem(inner);
  for (const Step& step : c.steps) {
    platform::test::advanceMs(step.afterMs);
    send(modem, step.bytes);
  }
  platform::test::advanceMs(1100);  // the guard time after the last byte
  modem.service(platform::machineMicros());
  EXPECT_EQ(modem.inCommandMode(), c.escaped);
  EXPECT_EQ(readAll(modem), c.escaped ? "0\r" : "");
  EXPECT_EQ(inner->transmitted(), c.passedOn);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Escape,
    ::testing::Values(
        EscapeCase{"PacedAsTheDoorSendsIt", {{1100, "\x01"}, {20, "\x01"}, {20, "\x01"}}, true, ""},
        EscapeCase{"AllAtOnceAfterSilence", {{0, "hello"}, {1500, "\x01\x01\x01"}}, true, "hello"},
        EscapeCase{"AtTheVeryStart", {{0, "\x01\x01\x01"}}, true, ""},
        EscapeCase{"NoSilenceBefore", {{0, "A"}, {20, "\x01\x01\x01"}}, false, "A\x01\x01\x01"},
        EscapeCase{"DataRightAfter", {{1100, "\x01\x01\x01"}, {100, "B"}}, false, "\x01\x01\x01" "B"},
        EscapeCase{"TwoOnly", {{1100, "\x01\x01"}}, false, "\x01\x01"},
        EscapeCase{"FourInARow", {{1100, "\x01\x01\x01\x01"}}, false, "\x01\x01\x01\x01"},
        EscapeCase{"TooSlowBetween", {{1100, "\x01"}, {1200, "\x01"}, {20, "\x01"}}, false, "\x01\x01\x01"},
        EscapeCase{"OtherCharacter", {{1100, "+++"}}, false, "+++"}),
    test_support::caseName);

// A modem in front of one end of a socket pair, already escaped to command mode.
class ModemCommands : public ::testing::Test {
 protected:
  int sockets[2] = {-1, -1};
  std::shared_ptr<lines::VirtualModem> modem;

  void SetUp() override {
    platform::test::reset();
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
    modem = std::make_shared<lines::VirtualModem>(std::make_shared<lines::StreamLine>(
        lines::StreamSetup{.inputFd = sockets[0], .outputFd = sockets[0]}));
    platform::test::advanceMs(1100);
    send(*modem, "\x01\x01\x01");
    platform::test::advanceMs(1100);
    modem->service(platform::machineMicros());
    ASSERT_EQ(readAll(*modem), "0\r");
  }
  void TearDown() override {
    modem.reset();
    close(sockets[1]);
  }
  std::string command(std::string_view text) {
    send(*modem, text);
    modem->service(platform::machineMicros());
    return readAll(*modem);
  }
};

TEST_F(ModemCommands, AthHangsUpTheLine) {
  EXPECT_EQ(command("ATH\r"), "0\r");
  EXPECT_TRUE(peerClosed(sockets[1])) << "the connection is closed";
  EXPECT_FALSE(modem->modemInputs().dcd);
  lines::Received received;
  EXPECT_EQ(modem->read(received, platform::machineMicros()), lines::ReadResult::closed);
}

TEST_F(ModemCommands, OtherCommandsAnswerZeroAndKeepTheCall) {
  EXPECT_EQ(command("ATZ\r"), "0\r");
  EXPECT_EQ(command("at&c1\r"), "0\r") << "commands are taken in either case";
  EXPECT_EQ(command("HELLO\r"), "4\r") << "not a command";
  EXPECT_TRUE(modem->modemInputs().dcd);
  EXPECT_EQ(takeWaiting(sockets[1]), "") << "commands never reach the caller";
}

TEST_F(ModemCommands, AtoGoesBackOnline) {
  EXPECT_EQ(command("ATO\r"), "0\r");
  EXPECT_FALSE(modem->inCommandMode());
  send(*modem, "data");
  modem->service(platform::machineMicros());
  EXPECT_EQ(readCount(sockets[1], 4), "data");
  ::send(sockets[1], "back", 4, 0);
  std::string got;
  ASSERT_TRUE(serviceUntil([&] {
    modem->service(platform::machineMicros());
    got += readAll(*modem);
    return got.size() >= 4;
  }));
  EXPECT_EQ(got, "back");
}

}  // namespace
}  // namespace line_test
