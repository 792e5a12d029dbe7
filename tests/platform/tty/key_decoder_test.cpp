// The key decoder: byte sequences of xterm, the Linux console and tmux/screen to PC
// key codes.
#include "platform/tty/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "platform/tty/terminfo_keys.h"
#include "support/named_cases.h"

namespace {

using test_support::PrintTo;

using tty::extendedKey;
using tty::PcKey;
using tty::plainKey;

// Turns a key list into text so that a failed comparison shows the codes at once: {plainKey('a'),
// extendedKey(84)} becomes "97 0/84 ". The "0/" mark keeps the extended key 84 apart from the
// plain byte 84, the letter T. An empty list gives an empty string, which is how cases without
// keys compare equal.
std::string describe(const std::vector<PcKey>& keys) {
  std::string text;
  for (const PcKey& key : keys) {
    text += key.extended ? "0/" + std::to_string(key.code) : std::to_string(key.code);
    text += ' ';
  }
  return text;
}

enum class Terminal { xterm, linuxConsole, tmux };

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new Terminal value. The xterm case leaves the switch and shares the last return, which also
// keeps every path returning a table.
tty::KeyTable tableFor(Terminal terminal) {
  switch (terminal) {
    case Terminal::linuxConsole: return tty::builtInKeySequences("linux");
    case Terminal::tmux: return tty::builtInKeySequences("tmux-256color");
    case Terminal::xterm: break;
  }
  return tty::builtInKeySequences("xterm-256color");
}

// One row of the table-driven tests: the bytes a terminal sends, and the keys they must decode to
// under that terminal's built-in table.
struct KeyCase {
  const char* name;
  Terminal terminal;
  // A std::string, because the bytes may hold a NUL: Ctrl-Space is one zero byte, which a plain
  // literal would turn into an empty string. In the literals, a hex escape swallows every hex
  // digit that follows, so ESC before a digit or a letter from a to f is written as two adjacent
  // literals, such as "\x1b" "3".
  std::string bytes;
  // In the order typed. An empty list means that the bytes must be swallowed without giving a key.
  std::vector<PcKey> keys;
};

class DecodeKeys : public testing::TestWithParam<KeyCase> {};

// Runs with Pending::wait, so each sequence must be recognised as complete from its own bytes,
// with no flush to force a decision.
TEST_P(DecodeKeys, GivesThePcKeyCodes) {
  const KeyCase& c = GetParam();
  const tty::DecodedKeys decoded = tty::decodeKeys(c.bytes, tableFor(c.terminal), tty::Pending::wait);
  EXPECT_EQ(describe(decoded.keys), describe(c.keys));
  // Checked apart from the keys, since bytes that give no key must still be used up. The euro sign
  // gives an empty list but consumes all 3 of its bytes; left in place, they would be decoded
  // again with the next input.
  EXPECT_EQ(decoded.consumed, c.bytes.size());
}

using T = Terminal;

// The function key codes run in blocks: F1 to F10 are 59 to 68, with Shift 84 to 93, with Ctrl 94
// to 103 and with Alt 104 to 113, while F11 and F12 stand apart from 133 on. The second parameter
// of an xterm sequence is 1 plus the modifier bits Shift 1, Alt 2 and Ctrl 4. ESC [ 20 ; 2 ~ is
// thus Shift-F9, 67 + 25 = 92. In ESC [ 1 ; 7 Q, 7 - 1 = 6 is Alt and Ctrl together, and Alt wins:
// 104 + 1 = 105.
INSTANTIATE_TEST_SUITE_P(
    Xterm, DecodeKeys,
    testing::Values(
        KeyCase{"Letter", T::xterm, "a", {plainKey('a')}},
        KeyCase{"Digit", T::xterm, "7", {plainKey('7')}},
        KeyCase{"Enter", T::xterm, "\r", {plainKey(13)}},
        KeyCase{"BackspaceAsDel", T::xterm, "\x7f", {plainKey(8)}},
        KeyCase{"BackspaceAsBs", T::xterm, "\b", {plainKey(8)}},
        KeyCase{"Tab", T::xterm, "\t", {plainKey(9)}},
        KeyCase{"CtrlC", T::xterm, "\x03", {plainKey(3)}},
        KeyCase{"CtrlZ", T::xterm, "\x1a", {plainKey(26)}},
        KeyCase{"CtrlSpace", T::xterm, std::string(1, '\0'), {extendedKey(3)}},
        KeyCase{"F1", T::xterm, "\x1bOP", {extendedKey(59)}},
        KeyCase{"F4", T::xterm, "\x1bOS", {extendedKey(62)}},
        KeyCase{"F5", T::xterm, "\x1b[15~", {extendedKey(63)}},
        KeyCase{"F6", T::xterm, "\x1b[17~", {extendedKey(64)}},
        KeyCase{"F10", T::xterm, "\x1b[21~", {extendedKey(68)}},
        KeyCase{"F11", T::xterm, "\x1b[23~", {extendedKey(133)}},
        KeyCase{"F12", T::xterm, "\x1b[24~", {extendedKey(134)}},
        KeyCase{"ShiftF1", T::xterm, "\x1b[1;2P", {extendedKey(84)}},
        KeyCase{"ShiftF1OldXterm", T::xterm, "\x1bO2P", {extendedKey(84)}},
        KeyCase{"ShiftF5", T::xterm, "\x1b[15;2~", {extendedKey(88)}},
        KeyCase{"ShiftF9", T::xterm, "\x1b[20;2~", {extendedKey(92)}},
        KeyCase{"ShiftF10", T::xterm, "\x1b[21;2~", {extendedKey(93)}},
        KeyCase{"ShiftF11", T::xterm, "\x1b[23;2~", {extendedKey(135)}},
        KeyCase{"CtrlF1", T::xterm, "\x1b[1;5P", {extendedKey(94)}},
        KeyCase{"CtrlF10", T::xterm, "\x1b[21;5~", {extendedKey(103)}},
        KeyCase{"CtrlF12", T::xterm, "\x1b[24;5~", {extendedKey(138)}},
        KeyCase{"AltF1", T::xterm, "\x1b[1;3P", {extendedKey(104)}},
        KeyCase{"AltF10", T::xterm, "\x1b[21;3~", {extendedKey(113)}},
        KeyCase{"CtrlAltF2IsAlt", T::xterm, "\x1b[1;7Q", {extendedKey(105)}},
        KeyCase{"Up", T::xterm, "\x1b[A", {extendedKey(72)}},
        KeyCase{"Down", T::xterm, "\x1b[B", {extendedKey(80)}},
        KeyCase{"Left", T::xterm, "\x1b[D", {extendedKey(75)}},
        KeyCase{"Right", T::xterm, "\x1b[C", {extendedKey(77)}},
        KeyCase{"UpApplicationMode", T::xterm, "\x1bOA", {extendedKey(72)}},
        KeyCase{"ShiftUpIsUp", T::xterm, "\x1b[1;2A", {extendedKey(72)}},
        KeyCase{"CtrlLeft", T::xterm, "\x1b[1;5D", {extendedKey(115)}},
        KeyCase{"Home", T::xterm, "\x1b[H", {extendedKey(71)}},
        KeyCase{"End", T::xterm, "\x1b[F", {extendedKey(79)}},
        KeyCase{"HomeVt220", T::xterm, "\x1b[1~", {extendedKey(71)}},
        KeyCase{"EndVt220", T::xterm, "\x1b[4~", {extendedKey(79)}},
        KeyCase{"PageUp", T::xterm, "\x1b[5~", {extendedKey(73)}},
        KeyCase{"PageDown", T::xterm, "\x1b[6~", {extendedKey(81)}},
        KeyCase{"Insert", T::xterm, "\x1b[2~", {extendedKey(82)}},
        KeyCase{"Delete", T::xterm, "\x1b[3~", {extendedKey(83)}},
        KeyCase{"ShiftTab", T::xterm, "\x1b[Z", {extendedKey(15)}},
        KeyCase{"KeypadDigit", T::xterm, "\x1bOq", {plainKey('1')}},
        KeyCase{"EAcuteToCp437", T::xterm, "\xc3\xa9", {plainKey(0x82)}},
        KeyCase{"BoxCornerToCp437", T::xterm, "\xe2\x95\x94", {plainKey(0xC9)}},
        KeyCase{"SquareToCp437", T::xterm, "\xe2\x96\xa0", {plainKey(0xFE)}},
        KeyCase{"EuroHasNoPcByte", T::xterm, "\xe2\x82\xac", {}},
        KeyCase{"StrayContinuationByte", T::xterm, "\x80x", {plainKey('x')}},
        KeyCase{"UnknownSequenceIsSwallowed", T::xterm, "\x1b[200~x", {plainKey('x')}},
        KeyCase{"AnswerAmongKeys", T::xterm, "1\x1b[1;2P2", {plainKey('1'), extendedKey(84), plainKey('2')}}),
    test_support::caseName);

// Terminals send Alt with a key as ESC before the key. The PC reports Alt with a letter,
// a digit or a punctuation key as an extended key, Alt winning over Shift.
INSTANTIATE_TEST_SUITE_P(
    AltKeys, DecodeKeys,
    testing::Values(
        KeyCase{"AltQ", T::xterm, "\x1bq", {extendedKey(16)}},
        KeyCase{"AltShiftQIsAltQ", T::xterm, "\x1bQ", {extendedKey(16)}},
        KeyCase{"AltP", T::xterm, "\x1bp", {extendedKey(25)}},
        KeyCase{"AltA", T::xterm, "\x1b" "a", {extendedKey(30)}},
        KeyCase{"AltL", T::xterm, "\x1bl", {extendedKey(38)}},
        KeyCase{"AltZ", T::xterm, "\x1bz", {extendedKey(44)}},
        KeyCase{"AltM", T::xterm, "\x1bm", {extendedKey(50)}},
        KeyCase{"Alt1", T::xterm, "\x1b" "1", {extendedKey(120)}},
        KeyCase{"Alt3", T::xterm, "\x1b" "3", {extendedKey(122)}},
        KeyCase{"Alt9", T::xterm, "\x1b" "9", {extendedKey(128)}},
        KeyCase{"Alt0", T::xterm, "\x1b" "0", {extendedKey(129)}},
        KeyCase{"AltMinus", T::xterm, "\x1b-", {extendedKey(130)}},
        KeyCase{"AltEquals", T::xterm, "\x1b=", {extendedKey(131)}},
        KeyCase{"AltRightBracket", T::xterm, "\x1b]", {extendedKey(27)}},
        KeyCase{"AltSemicolon", T::xterm, "\x1b;", {extendedKey(39)}},
        KeyCase{"AltQuote", T::xterm, "\x1b'", {extendedKey(40)}},
        KeyCase{"AltBackQuote", T::xterm, "\x1b`", {extendedKey(41)}},
        KeyCase{"AltBackslash", T::xterm, "\x1b\\", {extendedKey(43)}},
        KeyCase{"AltComma", T::xterm, "\x1b,", {extendedKey(51)}},
        KeyCase{"AltPeriod", T::xterm, "\x1b.", {extendedKey(52)}},
        KeyCase{"AltSlash", T::xterm, "\x1b/", {extendedKey(53)}},
        KeyCase{"AltShift1IsAlt1", T::xterm, "\x1b!", {extendedKey(120)}},
        KeyCase{"AltShift3IsAlt3", T::xterm, "\x1b#", {extendedKey(122)}},
        KeyCase{"AltShift0IsAlt0", T::xterm, "\x1b)", {extendedKey(129)}},
        KeyCase{"AltUnderscoreIsAltMinus", T::xterm, "\x1b_", {extendedKey(130)}},
        KeyCase{"AltPlusIsAltEquals", T::xterm, "\x1b+", {extendedKey(131)}},
        KeyCase{"AltLeftBraceIsAltBracket", T::xterm, "\x1b{", {extendedKey(26)}},
        KeyCase{"AltRightBraceIsAltBracket", T::xterm, "\x1b}", {extendedKey(27)}},
        KeyCase{"AltColonIsAltSemicolon", T::xterm, "\x1b:", {extendedKey(39)}},
        KeyCase{"AltTildeIsAltBackQuote", T::xterm, "\x1b~", {extendedKey(41)}},
        KeyCase{"AltQuestionIsAltSlash", T::xterm, "\x1b?", {extendedKey(53)}},
        // The PC's BIOS gives Alt-Space as a plain space.
        KeyCase{"AltSpaceIsASpace", T::xterm, "\x1b ", {plainKey(' ')}},
        KeyCase{"AltDigitThenAnswer", T::xterm, "\x1b" "32", {extendedKey(122), plainKey('2')}},
        KeyCase{"AnswerThenAltQ", T::xterm, "1\x1bq", {plainKey('1'), extendedKey(16)}},
        KeyCase{"AltEscThenAltX", T::xterm, "\x1b\x1b\x1bx", {plainKey(27), plainKey(27), extendedKey(45)}},
        KeyCase{"AltAfterAFunctionKey", T::xterm, "\x1b[1;2P\x1bq", {extendedKey(84), extendedKey(16)}},
        KeyCase{"LinuxConsoleAltQ", T::linuxConsole, "\x1bq", {extendedKey(16)}},
        KeyCase{"TmuxAlt3", T::tmux, "\x1b" "3", {extendedKey(122)}}),
    test_support::caseName);

// Here F1 to F5 have a second bracket and a letter, and the shifted keys have numbers of their own
// instead of a modifier parameter. Those numbers have gaps: 25, 26 and 28 stand for 84, 85 and 86,
// so no fixed offset leads from one to the other. F2ThenLetter checks that the letter after the
// second bracket ends the sequence and the following q stays a key of its own.
INSTANTIATE_TEST_SUITE_P(
    LinuxConsole, DecodeKeys,
    testing::Values(
        KeyCase{"F1", T::linuxConsole, "\x1b[[A", {extendedKey(59)}},
        KeyCase{"F5", T::linuxConsole, "\x1b[[E", {extendedKey(63)}},
        KeyCase{"F6", T::linuxConsole, "\x1b[17~", {extendedKey(64)}},
        KeyCase{"F11", T::linuxConsole, "\x1b[23~", {extendedKey(133)}},
        KeyCase{"ShiftF1", T::linuxConsole, "\x1b[25~", {extendedKey(84)}},
        KeyCase{"ShiftF2", T::linuxConsole, "\x1b[26~", {extendedKey(85)}},
        KeyCase{"ShiftF3", T::linuxConsole, "\x1b[28~", {extendedKey(86)}},
        KeyCase{"ShiftF7", T::linuxConsole, "\x1b[33~", {extendedKey(90)}},
        KeyCase{"ShiftF8", T::linuxConsole, "\x1b[34~", {extendedKey(91)}},
        KeyCase{"Home", T::linuxConsole, "\x1b[1~", {extendedKey(71)}},
        KeyCase{"Up", T::linuxConsole, "\x1b[A", {extendedKey(72)}},
        KeyCase{"F2ThenLetter", T::linuxConsole, "\x1b[[Bq", {extendedKey(60), plainKey('q')}}),
    test_support::caseName);

// Mixes forms seen in the other two groups: modifiers as a second parameter as in xterm, Home and
// End as numbered sequences, and an arrow in its ESC O form.
INSTANTIATE_TEST_SUITE_P(
    TmuxScreen, DecodeKeys,
    testing::Values(
        KeyCase{"F1", T::tmux, "\x1bOP", {extendedKey(59)}},
        KeyCase{"F12", T::tmux, "\x1b[24~", {extendedKey(134)}},
        KeyCase{"ShiftF1", T::tmux, "\x1b[1;2P", {extendedKey(84)}},
        KeyCase{"ShiftF9", T::tmux, "\x1b[20;2~", {extendedKey(92)}},
        KeyCase{"Home", T::tmux, "\x1b[1~", {extendedKey(71)}},
        KeyCase{"End", T::tmux, "\x1b[4~", {extendedKey(79)}},
        KeyCase{"Down", T::tmux, "\x1bOB", {extendedKey(80)}}),
    test_support::caseName);

// The same byte is decoded twice. ESC may be the start of a longer sequence, so under wait it
// gives no key and is not consumed, and the caller has to keep it and pass it in again. Flush says
// that nothing more is coming, which settles it as key 27.
TEST(DecodeKeysPending, ALoneEscWaitsThenBecomesTheEscKey) {
  const tty::KeyTable table = tableFor(T::xterm);
  const auto waiting = tty::decodeKeys("\x1b", table, tty::Pending::wait);
  EXPECT_TRUE(waiting.keys.empty());
  EXPECT_EQ(waiting.consumed, 0u);
  const auto flushed = tty::decodeKeys("\x1b", table, tty::Pending::flush);
  EXPECT_EQ(describe(flushed.keys), describe({plainKey(27)}));
  EXPECT_EQ(flushed.consumed, 1u);
}

// ESC [ and ESC O begin key sequences, so Alt-[ and Alt-Shift-O wait like them; only
// once nothing more has come are they taken as the Alt keys.
struct FlushCase {
  const char* name;
  // The bytes must form a beginning that could still grow into a longer sequence, or the first
  // check of the test, that nothing is consumed, would fail.
  std::string bytes;
  std::vector<PcKey> keys;
};

class DecodeKeysOnFlush : public testing::TestWithParam<FlushCase> {};

// Uses the Linux console table, in which ESC [ may go on with a second bracket as well as with the
// usual parameters. Both calls get the same bytes, as the first one must leave them all in place.
TEST_P(DecodeKeysOnFlush, WaitsThenGivesTheAltKey) {
  const FlushCase& c = GetParam();
  const tty::KeyTable table = tableFor(T::linuxConsole);
  EXPECT_EQ(tty::decodeKeys(c.bytes, table, tty::Pending::wait).consumed, 0u);
  const auto flushed = tty::decodeKeys(c.bytes, table, tty::Pending::flush);
  EXPECT_EQ(describe(flushed.keys), describe(c.keys));
  EXPECT_EQ(flushed.consumed, c.bytes.size());
}

// The codes agree with the unambiguous Alt keys: Alt-[ is 26, as for ESC {, which need not wait.
// The top letter row counts up from Q at 16, so O, the ninth letter, is 24.
INSTANTIATE_TEST_SUITE_P(
    CutSequences, DecodeKeysOnFlush,
    testing::Values(FlushCase{"AltLeftBracket", "\x1b[", {extendedKey(26)}},
                    FlushCase{"AltShiftO", "\x1bO", {extendedKey(24)}},
                    FlushCase{"LoneEsc", "\x1b", {plainKey(27)}}),
    test_support::caseName);

// Every printable byte after ESC is one key, and only Alt-Space is a plain one: none
// of them reaches the door as the character it would type alone.
TEST(DecodeKeysAlt, EveryPrintableByteAfterEscIsOneAltKey) {
  const tty::KeyTable table = tableFor(T::xterm);
  for (int byte = 0x20; byte <= 0x7E; ++byte) {
    // The explicit std::string is needed: adding a char to a bare literal would move a pointer
    // instead of joining text.
    const std::string bytes = std::string("\x1b") + static_cast<char>(byte);
    // Flush is needed for the whole range to pass, because ESC [ and ESC O would give no key under
    // wait.
    const auto decoded = tty::decodeKeys(bytes, table, tty::Pending::flush);
    // An ASSERT, so that the test stops here when no key came out; keys[0] below would otherwise
    // read from an empty vector.
    ASSERT_EQ(decoded.keys.size(), 1u) << "byte " << byte;
    EXPECT_EQ(decoded.consumed, 2u) << "byte " << byte;
    EXPECT_EQ(decoded.keys[0].extended, byte != ' ') << "byte " << byte;
  }
}

// A cut sequence must not hold back what was typed before it. Of the 7 bytes, a and b are
// consumed, and the 5 bytes of ESC [ 20 ; stay for the next call.
TEST(DecodeKeysPending, KeysBeforeACutSequenceAreTakenAndTheRestWaits) {
  const auto decoded = tty::decodeKeys("ab\x1b[20;", tableFor(T::xterm), tty::Pending::wait);
  EXPECT_EQ(describe(decoded.keys), describe({plainKey('a'), plainKey('b')}));
  EXPECT_EQ(decoded.consumed, 2u);
}

// In the general grammar of control sequences a second bracket could itself be the final byte.
// Ending there would make the later letter come out as typed text, so all three bytes must wait.
TEST(DecodeKeysPending, ACutLinuxFunctionKeyWaitsForItsLetter) {
  const auto decoded = tty::decodeKeys("\x1b[[", tableFor(T::linuxConsole), tty::Pending::wait);
  EXPECT_EQ(decoded.consumed, 0u);
}

// The byte E2 announces a character of three bytes, and only two are there. Under wait the x
// before it is taken and the two bytes stay. On flush they give no key but are still consumed, so
// they cannot remain at the front of the input and spoil what comes next.
TEST(DecodeKeysPending, ACutUtf8CharacterWaitsAndIsDroppedOnFlush) {
  const tty::KeyTable table = tableFor(T::xterm);
  EXPECT_EQ(tty::decodeKeys("x\xe2\x95", table, tty::Pending::wait).consumed, 1u);
  const auto flushed = tty::decodeKeys("\xe2\x95", table, tty::Pending::flush);
  EXPECT_TRUE(flushed.keys.empty());
  EXPECT_EQ(flushed.consumed, 2u);
}

// With nothing after them, the two bytes are neither one Alt key nor a sequence that swallows the
// second ESC.
TEST(DecodeKeysPending, TwoEscapesInARowAreTwoEscKeysOnFlush) {
  const auto decoded = tty::decodeKeys("\x1b\x1b", tableFor(T::xterm), tty::Pending::flush);
  EXPECT_EQ(describe(decoded.keys), describe({plainKey(27), plainKey(27)}));
}

// However the terminal's bytes are split between reads, the keys come out the same.
TEST(DecodeKeysPending, EverySplitOfAStreamGivesTheSameKeys) {
  const tty::KeyTable table = tableFor(T::linuxConsole);
  // Joins plain letters, sequences of both xterm and the Linux console, a two-byte character and
  // Alt keys, so that splits fall inside each kind. It ends in a complete key; an open sequence at
  // the end would wait and fail the check that everything is consumed.
  const std::string stream = "ab\x1b[1;2P\x1b[[C\xc3\xa9\x1b[25~\x1bq\x1b[20;2~9\x1bOP\x1b" "3\r";
  const auto whole = tty::decodeKeys(stream, table, tty::Pending::wait);
  ASSERT_EQ(whole.consumed, stream.size());
  // Plays a reader with a buffer over two reads. Both ends are included, so one of the two reads
  // may bring nothing. With split 3 the first call gives a and b and consumes 2, ESC stays, and
  // the appended [1;2P completes Shift-F1. Had ESC been dropped, those five characters would come
  // out as typed keys.
  for (size_t split = 0; split <= stream.size(); ++split) {
    std::string pending = stream.substr(0, split);
    auto first = tty::decodeKeys(pending, table, tty::Pending::wait);
    // Must come before the append: consumed counts from the front of the buffer that was just
    // decoded, and what is left has to stand directly before the new bytes.
    pending.erase(0, first.consumed);
    pending += stream.substr(split);
    const auto second = tty::decodeKeys(pending, table, tty::Pending::wait);
    std::vector<PcKey> keys = first.keys;
    keys.insert(keys.end(), second.keys.begin(), second.keys.end());
    EXPECT_EQ(describe(keys), describe(whole.keys)) << "split at " << split;
    EXPECT_EQ(second.consumed, pending.size()) << "split at " << split;
  }
}

TEST(DecodeKeysTable, ATableEntryWinsOverTheGeneralGrammar) {
  // In xterm's grammar ESC [ 25 ~ means no PC key; a terminal that says it is Shift-F1
  // gets its way.
  EXPECT_TRUE(tty::decodeKeys("\x1b[25~", tableFor(T::xterm), tty::Pending::wait).keys.empty());
  // This table holds nothing else, so the sequence gets its meaning from this one entry.
  const tty::KeyTable table{{"\x1b[25~", extendedKey(84)}};
  EXPECT_EQ(describe(tty::decodeKeys("\x1b[25~", table, tty::Pending::wait).keys), describe({extendedKey(84)}));
}

// The installed terminfo entries give what the built-in tables assume.
struct TerminfoCase {
  const char* name;
  const char* term;
  std::string bytes;
  PcKey key;
};

class TerminfoKeys : public testing::TestWithParam<TerminfoCase> {};

// Sets TERM for the time of one call, restores it, and only then checks or skips, so that no
// outcome leaves a changed environment to later tests.
TEST_P(TerminfoKeys, EntryGivesTheKey) {
  const TerminfoCase& c = GetParam();
  const char* old = std::getenv("TERM");
  // Copied because setenv may invalidate the pointer that getenv returned. After this, old only
  // tells whether TERM was set at all.
  const std::string saved = old != nullptr ? old : "";
  setenv("TERM", c.term, 1);
  const tty::TerminalDescription description = tty::describeTerminal(-1);
  // An unset TERM and an empty one are different states, so a variable that was missing is removed
  // again, not set to an empty string.
  if (old != nullptr) {
    setenv("TERM", saved.c_str(), 1);
  } else {
    unsetenv("TERM");
  }
  bool fromTerminfo = false;
  // Bytes and key must match in the same entry; the bytes bound to another key do not count.
  for (const auto& entry : description.keys) fromTerminfo |= entry.bytes == c.bytes && entry.key == c.key;
  // Which terminfo entries are installed depends on the machine, so a missing one skips the case
  // instead of failing it.
  if (!description.terminfoFound) {
    GTEST_SKIP() << "no terminfo entry for " << c.term;
  }
  EXPECT_TRUE(fromTerminfo);
  // Checks the decoder with the table as read. It does not replace the check above, because the
  // decoder also has a general grammar and can know a sequence that the table lacks.
  EXPECT_EQ(describe(tty::decodeKeys(c.bytes, description.keys, tty::Pending::wait).keys), describe({c.key}));
}

INSTANTIATE_TEST_SUITE_P(
    Installed, TerminfoKeys,
    testing::Values(TerminfoCase{"LinuxShiftF1", "linux", "\x1b[25~", extendedKey(84)},
                    TerminfoCase{"LinuxF1", "linux", "\x1b[[A", extendedKey(59)},
                    TerminfoCase{"XtermShiftF9", "xterm-256color", "\x1b[20;2~", extendedKey(92)},
                    TerminfoCase{"TmuxShiftF1", "tmux-256color", "\x1b[1;2P", extendedKey(84)},
                    TerminfoCase{"ScreenF11", "screen", "\x1b[23~", extendedKey(133)}),
    test_support::caseName);

struct ParameterCase {
  const char* name;
  const char* text;
  std::vector<int> values;
};
class SplitParameters : public testing::TestWithParam<ParameterCase> {};

// Tests the splitting of a sequence's numbers by itself, without ESC or a final byte around them.
TEST_P(SplitParameters, GivesTheNumbers) {
  EXPECT_EQ(tty::splitParameters(GetParam().text), GetParam().values);
}

// The result has one value more than there are semicolons, and an empty place counts as 0: ";5;"
// gives 0, 5, 0, and an empty text gives a single 0. The 15-digit number would overflow a 32-bit
// int; it is held at 9999, its remaining digits are passed over, and the 7 after the semicolon is
// still read.
INSTANTIATE_TEST_SUITE_P(
    Texts, SplitParameters,
    testing::Values(ParameterCase{"Empty", "", {0}}, ParameterCase{"TwoValues", "1;2", {1, 2}},
                    ParameterCase{"EmptyOnesAreZero", ";5;", {0, 5, 0}},
                    ParameterCase{"LongDigitsAreHeldAt9999", "123456789012345;7", {9999, 7}}),
    test_support::caseName);

}  // namespace
