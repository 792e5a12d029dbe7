// A terminal-device line: the frame format in termios, PARMRK marks decoded back
// into characters with their errors, and a pseudo-terminal as the device (no modem
// lines: carrier while the other end is open).
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <vector>

#include <ostream>

#include "platform/line/line_fixture.h"
#include "platform/line/modem_watch.h"
#include "platform/line/open_line.h"
#include "platform/line/serial_line.h"
#include "support/named_cases.h"

namespace line_test {
namespace {

using test_support::PrintTo;

using namespace pc_test;
using lines::FrameFormat;
using lines::Parity;
using lines::StopBits;

struct FormatCase {
  const char* name;
  FrameFormat format;
  tcflag_t size;
  // CMSPAR makes the parity bit constant: with PARODD it is mark, without it space.
  tcflag_t parityBits;  // of PARENB | PARODD | CMSPAR
  bool twoStopBits;
  speed_t speed;
};

class FrameFormatToTermios : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FrameFormatToTermios, SetsWhatTheUartWasGiven) {
  const FormatCase& c = GetParam();
  termios modes{};
  // Starting with these flags set shows that the call clears what a format does not want, and does
  // not just add to it.
  modes.c_cflag = CRTSCTS | PARENB | PARODD | CMSPAR | CSTOPB | CS5;  // all to be replaced
  lines::applyFrameFormat(c.format, modes);
  EXPECT_EQ(modes.c_cflag & CSIZE, c.size);
  EXPECT_EQ(modes.c_cflag & (PARENB | PARODD | CMSPAR), c.parityBits);
  EXPECT_EQ((modes.c_cflag & CSTOPB) != 0, c.twoStopBits);
  EXPECT_EQ(cfgetospeed(&modes), c.speed);
  EXPECT_EQ(cfgetispeed(&modes), c.speed);
  EXPECT_EQ(modes.c_cflag & CRTSCTS, 0u) << "the door does its own flow control";
  // PARMRK makes the driver put errors and breaks into the input as FF 00 sequences, for
  // ParmrkDecoder to read. IGNPAR or IGNBRK would lose them, BRKINT would flush the queues on a
  // break, ISTRIP would cut the eighth bit and IXON would swallow XON and XOFF.
  EXPECT_NE(modes.c_iflag & PARMRK, 0u);
  EXPECT_EQ(modes.c_iflag & (IGNPAR | IGNBRK | BRKINT | ISTRIP | IXON), 0u);
  EXPECT_EQ((modes.c_iflag & INPCK) != 0, c.format.parity != Parity::none);
  EXPECT_EQ(modes.c_lflag & (ICANON | ECHO | ISIG), 0u) << "raw";
}

// termios has one flag for more than one stop bit, so one and a half comes out as CSTOPB just like
// two. A rate without a constant takes the next lower one: 14400 becomes B9600.
INSTANTIATE_TEST_SUITE_P(
    Table, FrameFormatToTermios,
    ::testing::Values(
        FormatCase{"EightNoneOne", {2400, 8, Parity::none, StopBits::one}, CS8, 0, false, B2400},
        FormatCase{"SevenEvenOne", {9600, 7, Parity::even, StopBits::one}, CS7, PARENB, false, B9600},
        FormatCase{"SevenOddTwo", {1200, 7, Parity::odd, StopBits::two}, CS7, PARENB | PARODD, true, B1200},
        FormatCase{"SixMarkOne", {300, 6, Parity::mark, StopBits::one}, CS6, PARENB | CMSPAR | PARODD, false, B300},
        FormatCase{"FiveSpaceOneAndHalf", {110, 5, Parity::space, StopBits::oneAndHalf}, CS5, PARENB | CMSPAR, true, B110},
        FormatCase{"FastestStandard", {115200, 8, Parity::none, StopBits::one}, CS8, 0, false, B115200},
        FormatCase{"OddRateRoundsDown", {14400, 8, Parity::none, StopBits::one}, CS8, 0, false, B9600}),
    test_support::caseName);

struct MarkedCase {
  const char* name;
  std::string deviceBytes;
  // The driver marks parity and framing errors alike, as FF 00 and the character; with parity on
  // the decoder reports a parity error, with it off a framing error.
  bool parity;
  std::vector<lines::Received> expected;
};

class ParmrkDecoding : public ::testing::TestWithParam<MarkedCase> {};

TEST_P(ParmrkDecoding, GivesEachCharacterItsMarks) {
  const MarkedCase& c = GetParam();
  lines::ParmrkDecoder decoder;
  std::deque<lines::Received> out;
  // One byte per call: a mark split across reads must still be decoded.
  for (char byte : c.deviceBytes) decoder.decode(static_cast<uint8_t>(byte), c.parity, out);
  ASSERT_EQ(out.size(), c.expected.size());
  for (size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i].byte, c.expected[i].byte) << "at " << i;
    EXPECT_EQ(out[i].marks, c.expected[i].marks) << "at " << i;
  }
}

constexpr uint8_t parityMark = lines::receivedParityError;
constexpr uint8_t framingMark = lines::receivedFramingError;
constexpr uint8_t breakMark = lines::receivedBreak;

// The lengths are given because a NUL would end the text early, and the literals are split so that
// a following hex digit such as 'a' is not taken into the escape. An FF alone yields nothing until
// the next byte: a second FF makes it data, 00 opens a mark.
INSTANTIATE_TEST_SUITE_P(
    Table, ParmrkDecoding,
    ::testing::Values(
        MarkedCase{"PlainBytes", "ab", false, {{'a', 0}, {'b', 0}}},
        MarkedCase{"DoubledFFIsData", std::string("\xff\xff" "a", 3), false, {{0xFF, 0}, {'a', 0}}},
        MarkedCase{"Break", std::string("\xff\x00\x00" "a", 4), false, {{0x00, breakMark}, {'a', 0}}},
        MarkedCase{"ParityError", std::string("\xff\x00" "q", 3), true, {{'q', parityMark}}},
        MarkedCase{"FramingErrorWithoutParity", std::string("\xff\x00" "q", 3), false, {{'q', framingMark}}},
        MarkedCase{"ErroredFF", std::string("\xff\x00\xff", 3), true, {{0xFF, parityMark}}},
        MarkedCase{"NulIsData", std::string("\x00" "a", 2), false, {{0x00, 0}, {'a', 0}}}),
    test_support::caseName);

// COM1 on the slave side of a pseudo-terminal; the test plays the far end on the master.
class PtyLine : public ::testing::Test {
 protected:
  int master = -1;
  int slave = -1;
  std::shared_ptr<lines::SerialLine> line;

  void SetUp() override {
    platform::test::reset();
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    line = std::make_shared<lines::SerialLine>(slave);
    wireCom1(line);
  }
  void TearDown() override {
    platform::test::reset();
    if (master >= 0) close(master);
  }
};

TEST_F(PtyLine, BytesGoBothWaysAndADataFFStaysOne) {
  EXPECT_FALSE(line->hasModemLines());
  transmitThroughUart("ATZ\r");
  EXPECT_EQ(readCount(master, 4), "ATZ\r");
  const std::string fromFarEnd("x\xffy", 3);
  // PARMRK doubles a data FF, so the line reads four bytes, 78 FF FF 79, and the decoder makes
  // three of them.
  ASSERT_EQ(write(master, fromFarEnd.data(), fromFarEnd.size()), 3);
  EXPECT_EQ(receiveThroughUart(3), fromFarEnd);
  EXPECT_EQ(platform::inPort(com1 + msr) & 0xB0, 0xB0) << "DCD, DSR, CTS on while the far end is open";
}

TEST_F(PtyLine, TheLcrWriteWithDlabClearSetsTheDevice) {
  platform::outPort(com1 + lcr, 0x80);
  platform::outPort(com1 + dll, 0x30);  // divisor 48: 2400 bit/s
  platform::outPort(com1 + dlm, 0x00);
  // 0x1E is 0x02 (7 bits) + 0x04 (two stop bits) + 0x08 (parity on) + 0x10 (even); bit 7 is clear,
  // which ends the access to the divisor.
  platform::outPort(com1 + lcr, 0x1E);  // 7 data bits, even parity, two stop bits
  termios modes{};
  ASSERT_EQ(tcgetattr(slave, &modes), 0);
  // A pty keeps eight bits without parity whatever it is told; speed, stop bits and
  // the parity check of the input are what it shows.
  EXPECT_EQ(cfgetospeed(&modes), B2400);
  EXPECT_NE(modes.c_cflag & CSTOPB, 0u);
  EXPECT_NE(modes.c_iflag & INPCK, 0u);
  platform::outPort(com1 + lcr, 0x03);
  ASSERT_EQ(tcgetattr(slave, &modes), 0);
  EXPECT_EQ(modes.c_cflag & CSTOPB, 0u);
  EXPECT_EQ(modes.c_iflag & INPCK, 0u);
}

TEST_F(PtyLine, TheFarEndClosingDropsCarrier) {
  // Reading MSR clears its delta bits. The mask 0x8F takes DCD (0x80) with the four deltas, so
  // 0x80 means carrier on and nothing pending.
  ASSERT_EQ(platform::inPort(com1 + msr) & 0x8F, 0x80) << "carrier, no deltas";
  close(master);
  master = -1;
  ASSERT_TRUE(serviceUntil([] { return (platform::inPort(com1 + lsr) & 0x01) == 0 && !(platform::inPort(com1 + msr) & 0x80); }));
  lines::Received received;
  // Closed and not empty: once the far end has gone and its input is used up, a reader can tell
  // the end from a pause.
  EXPECT_EQ(line->read(received, platform::machineMicros()), lines::ReadResult::closed);
}

TEST_F(PtyLine, CarrierLossSetsTheDelta) {
  close(master);
  master = -1;
  // The wait asks the line and not MSR, because an MSR read clears DDCD and would use up the very
  // bit checked below; for the same reason MSR is then read once and kept.
  ASSERT_TRUE(serviceUntil([&] { return !line->modemInputs().dcd; }));
  platform::serviceLines();
  const uint8_t status = platform::inPort(com1 + msr);
  EXPECT_EQ(status & 0x80, 0);
  EXPECT_EQ(status & 0x08, 0x08) << "DDCD";
}

// A pty has no modem lines (and no TIOCMIWAIT): its carrier is the far end being
// open, which shows on its descriptor. A waiting program needs no tick for it: the
// line asks for no timed work, and a sleep to the wait's end wakes when the far end
// goes.
TEST_F(PtyLine, AWaitNeedsNoTickToSeeTheFarEndGo) {
  EXPECT_FALSE(line->hasModemLines());
  EXPECT_FALSE(line->watchesModemLines());
  EXPECT_EQ(line->nextEventMicros(), lines::noLineEvent);
  platform::test::at(3000, [this] {
    close(master);
    master = -1;
  });
  while ((platform::inPort(com1 + msr) & 0x80) != 0 && platform::test::nowMs() < 11'000) {
    platform::idleUntil({10, 0, 11, 0});
  }
  EXPECT_EQ(platform::test::nowMs(), 3000u) << "woken as the far end closed";
  EXPECT_EQ(platform::inPort(com1 + msr) & 0x80, 0);
}

bool becomesReadable(int fd) {
  pollfd watched{fd, POLLIN, 0};
  return poll(&watched, 1, 10'000) == 1;  // a bound for a broken watch, not a figure
}

// The fallback: a device that cannot wait for its modem lines (a pty lacks TIOCMIWAIT)
// makes the watch give up and say so on its descriptor at once.
TEST(ModemWatch, GivesUpOnADeviceWithoutTiocmiwait) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  {
    lines::ModemWatch watch(slave);
    ASSERT_GE(watch.descriptor(), 0);
    EXPECT_TRUE(becomesReadable(watch.descriptor()));
    EXPECT_FALSE(watch.watching());
  }
  close(slave);
  close(master);
}

// The watch itself, with a stand-in for the kernel's wait: each byte on a pipe is a
// change of the modem lines. Every change makes the descriptor readable, and the watch
// stops while its thread is blocked in the wait.
int changes[2] = {-1, -1};
int waitOnThePipe(int) {
  char change = 0;
  const ssize_t got = read(changes[0], &change, 1);
  return got == 1 ? 0 : -1;
}

TEST(ModemWatch, WakesItsDescriptorAtEachChangeAndStopsWhileBlocked) {
  ASSERT_EQ(pipe(changes), 0);
  {
    lines::ModemWatch watch(-1, waitOnThePipe);
    for (int change = 0; change < 3; ++change) {
      ASSERT_EQ(write(changes[1], "c", 1), 1);
      EXPECT_TRUE(becomesReadable(watch.descriptor()));
      watch.takeChanges();
      pollfd quiet{watch.descriptor(), POLLIN, 0};
      EXPECT_EQ(poll(&quiet, 1, 0), 0) << "quiet again once taken";
    }
    EXPECT_TRUE(watch.watching());
  }  // the thread is blocked reading the pipe here: the watch must still end
  close(changes[0]);
  close(changes[1]);
}

TEST(SerialOpen, ADeviceThatIsNoTerminalIsRefusedByName) {
  std::string error;
  // /dev/null exists and can be opened, so it is the terminal check that refuses it and not a
  // failed open.
  EXPECT_EQ(openAtOnce(test_support::serialLine("/dev/null"), "QUANDREL_COM2", error), nullptr);
  EXPECT_EQ(error, "QUANDREL_COM2: /dev/null is not a terminal device");
}

}  // namespace
}  // namespace line_test
