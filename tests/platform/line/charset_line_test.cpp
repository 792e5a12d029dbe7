// A UTF-8 caller: the door's CP437 bytes go out as UTF-8 with the control bytes
// left alone, the caller's UTF-8 comes back as CP437 (split over reads, broken or
// without a CP437 form), and the terminal types that decide between the two.
#include <deque>
#include <ostream>
#include <string>
#include <vector>

#include "platform/line/charset_line.h"
#include "platform/line/line_fixture.h"
#include "support/named_cases.h"
#include "support/scripted_line.h"

namespace line_test {
namespace {

using test_support::PrintTo;

std::string utf8Of(uint8_t byte) {
  std::string out;
  lines::appendCallerUtf8(byte, out);
  return out;
}

// `utf8` is a std::string with its own length, because the Nul row expects one zero byte, which
// would end a plain C string at once.
struct OutputCase {
  const char* name;
  uint8_t byte;
  std::string utf8;
};

class CallerOutput : public ::testing::TestWithParam<OutputCase> {};

TEST_P(CallerOutput, IsTheUtf8OfTheCp437Character) {
  EXPECT_EQ(utf8Of(GetParam().byte), GetParam().utf8);
}

// Bytes below 0x20 and 0x7F stay single bytes although CP437 has pictures for them. From 0x80 on a
// byte grows to two or three: 0x82 is U+00E9 and goes out as C3 A9, 0xC9 is U+2554 and goes out as
// E2 95 94.
INSTANTIATE_TEST_SUITE_P(
    Edges, CallerOutput,
    ::testing::Values(OutputCase{"Nul", 0x00, std::string(1, '\0')},
                      OutputCase{"CtrlA", 0x01, "\x01"},  // the modem's escape, not a smiley
                      OutputCase{"Bell", 0x07, "\x07"},
                      OutputCase{"CarriageReturn", 0x0D, "\r"},
                      OutputCase{"Escape", 0x1B, "\x1b"},
                      OutputCase{"LastControl", 0x1F, "\x1f"},
                      OutputCase{"Space", 0x20, " "},
                      OutputCase{"Tilde", 0x7E, "~"},
                      OutputCase{"Delete", 0x7F, "\x7f"},
                      OutputCase{"CCedilla", 0x80, "\xc3\x87"},
                      OutputCase{"LowerEAcute", 0x82, "\xc3\xa9"},
                      OutputCase{"LightShade", 0xB0, "\xe2\x96\x91"},
                      OutputCase{"DoubleTopLeft", 0xC9, "\xe2\x95\x94"},
                      OutputCase{"DoubleHorizontal", 0xCD, "\xe2\x95\x90"},
                      OutputCase{"SharpS", 0xE1, "\xc3\x9f"},
                      OutputCase{"SquareBlock", 0xFE, "\xe2\x96\xa0"},
                      OutputCase{"NoBreakSpace", 0xFF, "\xc2\xa0"}),
    test_support::caseName);

// What a decoder makes of a whole input, each byte fed on its own.
std::string decode(std::string_view input) {
  // One decoder serves the whole input because it remembers an unfinished character between bytes.
  // For C3 A9 the first take() gives nothing and the second gives U+00E9, which becomes 0x82. A
  // character cut off at the end of the input leaves nothing in the result.
  lines::Utf8Decoder decoder;
  std::string out;
  for (char c : input) {
    const std::optional<char32_t> codePoint = decoder.take(static_cast<uint8_t>(c));
    if (!codePoint) continue;
    // A whole character can still have no CP437 form, like the euro sign; it is skipped and the
    // text after it goes on.
    const std::optional<uint8_t> byte = lines::cp437ForTyped(*codePoint);
    if (byte) out.push_back(static_cast<char>(*byte));
  }
  return out;
}

// Also shows that no two bytes share a UTF-8 form, since one of them would then come back as the
// other. The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not
// end.
TEST(CallerCharacters, EveryCp437CharacterComesBackAsItsByte) {
  for (int byte = 0; byte < 0x100; ++byte) {
    EXPECT_EQ(decode(utf8Of(static_cast<uint8_t>(byte))), std::string(1, static_cast<char>(byte))) << byte;
  }
}

struct InputCase {
  const char* name;
  std::string typed;
  std::string cp437;
};

class CallerInput : public ::testing::TestWithParam<InputCase> {};

TEST_P(CallerInput, ComesBackAsCp437) { EXPECT_EQ(decode(GetParam().typed), GetParam().cp437); }

// The digit after each broken sequence shows that decoding picks up again at once. In
// CutShortByANewLead, E2 95 waits for a third byte; C3 drops the pair and starts afresh, and A9
// completes 0x82. C0 AF and E0 80 AF are long spellings of the slash, ED A0 80 would be U+D800 and
// F4 90 80 80 would be U+110000. Literals are split before a digit because a hex escape takes in
// every hex digit that follows it.
INSTANTIATE_TEST_SUITE_P(
    Table, CallerInput,
    ::testing::Values(InputCase{"Digit", "1", "1"},
                      InputCase{"EAcuteIsItsCp437Byte", "\xc3\xa9", "\x82"},
                      InputCase{"BoxCharacter", "\xe2\x95\x94", "\xc9"},
                      InputCase{"ControlsStay", "\x1b[A\r\x03", "\x1b[A\r\x03"},
                      InputCase{"NoCp437FormIsDropped", "a\xe2\x82\xac" "b", "ab"},  // the euro sign
                      InputCase{"FourByteCharacterIsDropped", "\xf0\x9f\x98\x80" "2", "2"},
                      InputCase{"CutShortByAnAsciiByte", "\xc3" "3", "3"},
                      InputCase{"CutShortByANewLead", "\xe2\x95\xc3\xa9", "\x82"},
                      InputCase{"StrayContinuation", "\xa9" "4", "4"},
                      InputCase{"OverlongSlash", "\xc0\xaf" "5", "5"},
                      InputCase{"OverlongThreeBytes", "\xe0\x80\xaf" "6", "6"},
                      InputCase{"Surrogate", "\xed\xa0\x80" "7", "7"},
                      InputCase{"BeyondUnicode", "\xf4\x90\x80\x80" "8", "8"},
                      InputCase{"ByteThatBeginsNothing", "\xff\xf5" "9", "9"},
                      InputCase{"PicturesOfControlsAreNotControls", "\xe2\x98\xba", ""}),  // ☺ is not Ctrl-A
    test_support::caseName);

struct TypeCase {
  const char* name;
  const char* terminalType;
  lines::CharsetChoice charset;
};

class TerminalType : public ::testing::TestWithParam<TypeCase> {};

TEST_P(TerminalType, DecidesTheCharacterSet) {
  EXPECT_EQ(lines::charsetForTerminalType(GetParam().terminalType), GetParam().charset);
}

// Case does not matter, and a name is not judged by its beginning: "ansi-bbs" means CP437 while
// "ansi-256color" means UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Table, TerminalType,
    ::testing::Values(TypeCase{"Ansi", "ansi", lines::CharsetChoice::cp437},
                      TypeCase{"AnsiInCapitals", "ANSI", lines::CharsetChoice::cp437},
                      TypeCase{"AnsiBbs", "ansi-bbs", lines::CharsetChoice::cp437},
                      TypeCase{"PcAnsi", "PCANSI", lines::CharsetChoice::cp437},
                      TypeCase{"SyncTerm", "syncterm", lines::CharsetChoice::cp437},
                      TypeCase{"Xterm", "xterm-256color", lines::CharsetChoice::utf8},
                      TypeCase{"Vt100", "VT100", lines::CharsetChoice::utf8},
                      TypeCase{"Linux", "linux", lines::CharsetChoice::utf8},
                      TypeCase{"Screen", "screen.xterm-256color", lines::CharsetChoice::utf8},
                      TypeCase{"Tmux", "tmux-256color", lines::CharsetChoice::utf8},
                      TypeCase{"AnsiPrefixIsNotAnsi", "ansi-256color", lines::CharsetChoice::utf8}),
    test_support::caseName);

// A line that takes at most one byte per write, as a nearly full socket does.
class Trickle final : public lines::Line {
 public:
  // The bytes accepted so far, in order, for a test to compare.
  std::string taken;
  // What the coming reads hand out. A test refills it between reads to place the split where it
  // wants.
  std::deque<uint8_t> toSend;
  // Takes the first byte and reports 1 however many are offered, so a three-byte character needs
  // three writes and the sender has to keep what was left over.
  size_t write(std::span<const uint8_t> bytes, uint64_t) override {
    if (bytes.empty()) return 0;
    taken.push_back(static_cast<char>(bytes[0]));
    return 1;
  }
  lines::ReadResult read(lines::Received& received, uint64_t) override {
    if (toSend.empty()) return lines::ReadResult::empty;
    received = lines::Received{.byte = toSend.front(), .marks = 0};
    toSend.pop_front();
    return lines::ReadResult::good;
  }
  void setFrameFormat(const lines::FrameFormat&) override {}
  // Carrier and CTS stay on, so the short writes are the one thing that holds output back.
  lines::ModemInputs modemInputs() override { return {.dcd = true, .cts = true, .dsr = true, .ri = false}; }
  void setModemOutputs(const lines::ModemOutputs&, uint64_t) override {}
  void setBreak(bool) override {}
};

// The three box characters become three bytes each and CR LF stays two, so 5 door bytes must
// arrive as 11. A lost remainder would leave a gap, and a character sent again from its start
// would show up as repeated bytes.
TEST(CharsetLineOutput, ALineThatTakesByteByByteGetsEveryByteOnceInOrder) {
  auto trickle = std::make_shared<Trickle>();
  lines::CharsetLine line(trickle);
  const std::string door = "\xc9\xcd\xbb\r\n";
  std::string expected;
  for (char c : door) lines::appendCallerUtf8(static_cast<uint8_t>(c), expected);
  size_t offered = 0;
  // The limit turns a line that stops taking bytes into a failed comparison below instead of a
  // test that hangs.
  for (int step = 0; step < 100 && offered < door.size(); ++step) {
    // The result counts door bytes, not the UTF-8 bytes they turn into, because it moves `offered`
    // through `door`.
    offered += line.write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(door.data()) + offered,
                                                   door.size() - offered),
                          0);
    line.service(0);
  }
  // `offered` tells what the line has accepted, which need not have reached `trickle` yet; these
  // turns let the remainder drain.
  for (int step = 0; step < 10; ++step) line.service(0);
  EXPECT_EQ(offered, door.size());
  EXPECT_EQ(trickle->taken, expected);
}

TEST(CharsetLineInput, AKeySplitOverReadsArrivesWhole) {
  auto trickle = std::make_shared<Trickle>();
  lines::CharsetLine line(trickle);
  lines::Received received;
  trickle->toSend = {0xC3};
  EXPECT_EQ(line.read(received, 0), lines::ReadResult::empty) << "half a character is no key yet";
  // The C3 was used up by the read above and must be remembered: A9 completes it to U+00E9, byte
  // 0x82, and the '1' comes with the next read.
  trickle->toSend = {0xA9, '1'};
  ASSERT_EQ(line.read(received, 0), lines::ReadResult::good);
  EXPECT_EQ(received.byte, 0x82);
  ASSERT_EQ(line.read(received, 0), lines::ReadResult::good);
  EXPECT_EQ(received.byte, '1');
}

class CharsetThroughTheUart : public ::testing::Test {
 protected:
  // Shared with the CharsetLine wired to COM1, so a test can play the caller's side while the UART
  // uses the line.
  std::shared_ptr<lines::ScriptedLine> caller = std::make_shared<lines::ScriptedLine>();
  void SetUp() override {
    // The platform's state belongs to the process, not to the fixture, so it is reset before and
    // after.
    platform::test::reset();
    caller->setCarrier(true);
    caller->setCts(true);
    wireCom1(std::make_shared<lines::CharsetLine>(caller));
  }
  void TearDown() override { platform::test::reset(); }
};

// 0xFF is the byte that starts a telnet command. As a CP437 character it is the no-break space and
// leaves as C2 A0, so no 0xFF is sent, and the escape sequence passes unchanged.
TEST_F(CharsetThroughTheUart, TheDoorsBoxReachesTheCallerAsUtf8AndAnEFFIsNoTelnetCommand) {
  transmitThroughUart("\xc9\xcd\xbb\xff\x1b[0m");
  EXPECT_EQ(caller->transmitted(), "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97\xc2\xa0\x1b[0m");
}

// The break falls between a lead byte C3 and a new character C3 A9. The UART shows it as a zero
// byte with the break bit set in the line status, and the bytes before and after it must not be
// joined into one character.
TEST_F(CharsetThroughTheUart, ABreakPassesAsABreak) {
  caller->send("\xc3");
  caller->sendBreak();
  caller->send("\xc3\xa9");
  std::string bytes;
  uint8_t statusAtBreak = 0;
  ASSERT_TRUE(serviceUntil([&] {
    // The status is read once for each byte and kept, because reading the line status register
    // clears its break bit on a PC UART. Bit 0x01 says that a byte is waiting.
    for (uint8_t status; (status = platform::inPort(pc_test::com1 + pc_test::lsr)) & 0x01;) {
      // The first byte received is expected to be the break's zero, so its status is the one to
      // keep.
      if (bytes.empty()) statusAtBreak = status;
      bytes.push_back(static_cast<char>(platform::inPort(pc_test::com1 + pc_test::rbr)));
    }
    return bytes.size() >= 2;
  }));
  // The length is given because the string begins with a zero byte.
  EXPECT_EQ(bytes, std::string("\0\x82", 2)) << "the cut character is dropped, the next one whole";
  EXPECT_EQ(statusAtBreak & 0x10, 0x10);
}

}  // namespace
}  // namespace line_test
