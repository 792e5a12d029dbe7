// Turns the bytes a terminal sends into PC key codes: what the BIOS keyboard buffer
// would hold had the sysop pressed the same keys on the PC's own keyboard.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tty {

// One key as the PC reports it: an ordinary key is its character code; an extended
// key is 0 followed by its scan code.
struct PcKey {
  uint8_t code = 0;
  bool extended = false;
  bool operator==(const PcKey&) const = default;
};

constexpr PcKey plainKey(uint8_t code) { return {code, false}; }
constexpr PcKey extendedKey(uint8_t scanCode) { return {scanCode, true}; }

// Scan codes of the PC's extended keys.
namespace scan {
inline constexpr uint8_t ctrlSpace = 3;
inline constexpr uint8_t shiftTab = 15;
inline constexpr uint8_t f1 = 59;       // F1-F10: 59-68
inline constexpr uint8_t shiftF1 = 84;  // Shift-F1-F10: 84-93
inline constexpr uint8_t ctrlF1 = 94;   // Ctrl-F1-F10: 94-103
inline constexpr uint8_t altF1 = 104;   // Alt-F1-F10: 104-113
inline constexpr uint8_t f11 = 133, f12 = 134;
inline constexpr uint8_t shiftF11 = 135, shiftF12 = 136;
inline constexpr uint8_t ctrlF11 = 137, ctrlF12 = 138;
inline constexpr uint8_t altF11 = 139, altF12 = 140;
inline constexpr uint8_t home = 71, up = 72, pageUp = 73, left = 75, right = 77;
inline constexpr uint8_t end = 79, down = 80, pageDown = 81, insert = 82, del = 83;
}  // namespace scan

// Modifier flags as xterm numbers them in "ESC [ 1 ; m X" (m - 1 is the bit set).
enum class Modifiers : uint8_t { none = 0, shift = 1, alt = 2, ctrl = 4 };

// The PC scan code of function key 1-12 with the given modifiers. On the PC, Alt wins
// over Ctrl and Ctrl over Shift when several are held.
uint8_t functionKeyScanCode(int number, uint8_t modifierBits);

// A byte sequence a terminal sends for a key (they all start with ESC).
struct KeySequence {
  std::string bytes;
  PcKey key;
};

// The sequences known apart from the xterm-style escape grammar that decodeKeys
// parses by itself: those of the Linux console, and what terminfo says the terminal
// sends. Earlier entries win over later ones with the same bytes.
using KeyTable = std::vector<KeySequence>;

// The built-in sequences that every terminal gets: the Linux console's F1-F5
// (ESC [ [ A .. E) and, for TERM=linux*, its Shift-F1-F8 (ESC [ 25 ~ .. ESC [ 34 ~).
KeyTable builtInKeySequences(std::string_view terminalName);

struct DecodedKeys {
  std::vector<PcKey> keys;
  size_t consumed = 0;  // bytes of the input that were decoded; the rest waits
};

enum class Pending { wait, flush };

// Decodes as much of `input` as forms whole keys. An escape sequence or UTF-8
// character cut off at the end of the input is left unconsumed with Pending::wait (more
// bytes are on their way); with Pending::flush a lone ESC becomes the Esc key and an
// incomplete character is dropped. Sequences that are well formed but mean no PC key
// are swallowed, so that they never show up as stray letters. ESC followed by a
// printable character is that key held with Alt, as the PC reports it: an extended
// key (Alt-Space alone is a plain space, as on the PC).
DecodedKeys decodeKeys(std::string_view input, const KeyTable& table, Pending pending);

// The parameters of a control sequence ("1;2" of "ESC [ 1 ; 2 P") as numbers: an
// empty parameter is 0, and a value is held at 9999 so no digit string overflows.
std::vector<int> splitParameters(std::string_view text);

}  // namespace tty
