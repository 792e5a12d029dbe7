// The key decoder: terminal bytes to PC key codes.
//
// Terminals report most keys with the ECMA-48 grammar that xterm extended with
// modifiers: "ESC [ params final" (CSI) and "ESC O final" (SS3), where a second
// parameter m says which of Shift, Alt and Ctrl were held (m - 1 is the bit set). The
// grammar is parsed here; sequences outside it (the Linux console's ESC [ [ A) and
// the ones terminfo gives come from the table.
#include "platform/tty/key_decoder.h"

#include <array>
#include <optional>

#include "common/cp437.h"

namespace tty {
namespace {

constexpr char esc = 0x1B;
// Longer than any key report; a longer run without a final byte is not one.
constexpr size_t longestSequence = 32;

bool hasBit(uint8_t bits, Modifiers modifier) {
  return (bits & static_cast<uint8_t>(modifier)) != 0;
}

// The navigation keys and their scan codes: plain (Shift gives the same), with Ctrl,
// with Alt (the enhanced keyboard's grey keys).
struct NavigationKey {
  uint8_t plain, ctrl, alt;
};
namespace nav {
constexpr NavigationKey up{scan::up, 141, 152}, down{scan::down, 145, 160};
constexpr NavigationKey left{scan::left, 115, 155}, right{scan::right, 116, 157};
constexpr NavigationKey home{scan::home, 119, 151}, end{scan::end, 117, 159};
constexpr NavigationKey pageUp{scan::pageUp, 132, 153}, pageDown{scan::pageDown, 118, 161};
constexpr NavigationKey insert{scan::insert, 146, 162}, del{scan::del, 147, 163};
}  // namespace nav

PcKey navigationKey(const NavigationKey& key, uint8_t modifierBits) {
  if (hasBit(modifierBits, Modifiers::alt)) return extendedKey(key.alt);
  if (hasBit(modifierBits, Modifiers::ctrl)) return extendedKey(key.ctrl);
  return extendedKey(key.plain);
}

struct ParsedSequence {
  enum class Status { notASequence, incomplete, complete } status;
  size_t length = 0;
  std::optional<PcKey> key;  // empty: well formed, but no PC key

  static ParsedSequence notOne() { return {Status::notASequence, 0, std::nullopt}; }
  static ParsedSequence cutOff() { return {Status::incomplete, 0, std::nullopt}; }
};

uint8_t modifierBitsFrom(int parameter) { return parameter >= 2 ? static_cast<uint8_t>(parameter - 1) : 0; }

// "ESC [ n ; m ~": the VT220 editing and function keys.
std::optional<PcKey> tildeKey(int number, uint8_t modifiers) {
  switch (number) {
    case 1: case 7: return navigationKey(nav::home, modifiers);
    case 2: return navigationKey(nav::insert, modifiers);
    case 3: return navigationKey(nav::del, modifiers);
    case 4: case 8: return navigationKey(nav::end, modifiers);
    case 5: return navigationKey(nav::pageUp, modifiers);
    case 6: return navigationKey(nav::pageDown, modifiers);
    default: break;
  }
  // F1-F5 are 11-15, F6-F10 17-21, F11 and F12 23 and 24: the gaps are DEC's.
  static constexpr std::array<std::pair<int, int>, 12> functionNumbers{{
      {11, 1}, {12, 2}, {13, 3}, {14, 4}, {15, 5}, {17, 6},
      {18, 7}, {19, 8}, {20, 9}, {21, 10}, {23, 11}, {24, 12}}};
  for (auto [code, key] : functionNumbers) {
    if (code == number) return extendedKey(functionKeyScanCode(key, modifiers));
  }
  return std::nullopt;
}

// "ESC [ 1 ; m X" and "ESC O X": cursor keys, Home/End, F1-F4, Shift-Tab.
std::optional<PcKey> letterKey(char final, uint8_t modifiers) {
  switch (final) {
    case 'A': return navigationKey(nav::up, modifiers);
    case 'B': return navigationKey(nav::down, modifiers);
    case 'C': return navigationKey(nav::right, modifiers);
    case 'D': return navigationKey(nav::left, modifiers);
    case 'H': return navigationKey(nav::home, modifiers);
    case 'F': return navigationKey(nav::end, modifiers);
    case 'P': case 'Q': case 'R': case 'S':
      return extendedKey(functionKeyScanCode(final - 'P' + 1, modifiers));
    case 'Z': return extendedKey(scan::shiftTab);
    default: return std::nullopt;
  }
}

// The keypad in application mode sends "ESC O p" .. "ESC O y" for its digits.
std::optional<PcKey> keypadKey(char final) {
  if (final >= 'p' && final <= 'y') return plainKey(static_cast<uint8_t>('0' + (final - 'p')));
  static constexpr std::string_view keypadSymbols = "*+,-./";
  if (final >= 'j' && final <= 'o') return plainKey(static_cast<uint8_t>(keypadSymbols[final - 'j']));
  if (final == 'M') return plainKey(13);
  return std::nullopt;
}

// input starts with ESC followed by '[' or 'O'.
ParsedSequence parseEscapeGrammar(std::string_view input) {
  using Status = ParsedSequence::Status;
  if (input.size() < 2) return ParsedSequence::cutOff();
  const bool csi = input[1] == '[';
  if (!csi && input[1] != 'O') return ParsedSequence::notOne();
  size_t at = 2;
  while (at < input.size() && at < longestSequence) {
    const auto c = static_cast<unsigned char>(input[at]);
    if (c >= 0x40 && c <= 0x7E) {
      const std::string_view parameters = input.substr(2, at - 2);
      const std::vector<int> values = splitParameters(parameters);
      const char final = static_cast<char>(c);
      std::optional<PcKey> key;
      if (csi && final == '~') {
        key = tildeKey(values[0], modifierBitsFrom(values.size() > 1 ? values[1] : 0));
      } else if (csi) {
        key = letterKey(final, modifierBitsFrom(values.size() > 1 ? values[1] : 0));
      } else {
        // Older xterms put the modifier straight after the O: "ESC O 2 P".
        const uint8_t modifiers = modifierBitsFrom(values.back());
        key = letterKey(final, modifiers);
        if (!key) key = keypadKey(final);
      }
      return {Status::complete, at + 1, key};
    }
    if (c < 0x20 || c > 0x7E) return ParsedSequence::notOne();
    ++at;
  }
  return at >= longestSequence ? ParsedSequence::notOne() : ParsedSequence::cutOff();
}

struct TableMatch {
  const KeySequence* whole = nullptr;  // the longest entry the input starts with
  bool couldGrow = false;              // the input is a proper prefix of an entry
};

TableMatch matchTable(std::string_view input, const KeyTable& table) {
  TableMatch match;
  for (const KeySequence& entry : table) {
    if (entry.bytes.empty()) continue;
    if (input.substr(0, entry.bytes.size()) == entry.bytes) {
      if (match.whole == nullptr || entry.bytes.size() > match.whole->bytes.size()) match.whole = &entry;
    } else if (input.size() < entry.bytes.size() && entry.bytes.compare(0, input.size(), input) == 0) {
      match.couldGrow = true;
    }
  }
  return match;
}

// The keys of the PC's US keyboard that type a printable character, with what the
// enhanced keyboard's BIOS gives for each held with Alt: 0 and the scan code below.
// Alt wins over Shift, so the shifted character gives the same key. Space is not here:
// the BIOS gives Alt-Space as a plain space.
struct AltKey {
  char unshifted, shifted;
  uint8_t scanCode;
};
constexpr std::array<AltKey, 47> altKeys{{
    {'1', '!', 120}, {'2', '@', 121}, {'3', '#', 122}, {'4', '$', 123}, {'5', '%', 124},
    {'6', '^', 125}, {'7', '&', 126}, {'8', '*', 127}, {'9', '(', 128}, {'0', ')', 129},
    {'-', '_', 130}, {'=', '+', 131},
    {'q', 'Q', 16}, {'w', 'W', 17}, {'e', 'E', 18}, {'r', 'R', 19}, {'t', 'T', 20},
    {'y', 'Y', 21}, {'u', 'U', 22}, {'i', 'I', 23}, {'o', 'O', 24}, {'p', 'P', 25},
    {'[', '{', 26}, {']', '}', 27},
    {'a', 'A', 30}, {'s', 'S', 31}, {'d', 'D', 32}, {'f', 'F', 33}, {'g', 'G', 34},
    {'h', 'H', 35}, {'j', 'J', 36}, {'k', 'K', 37}, {'l', 'L', 38},
    {';', ':', 39}, {'\'', '"', 40}, {'`', '~', 41}, {'\\', '|', 43},
    {'z', 'Z', 44}, {'x', 'X', 45}, {'c', 'C', 46}, {'v', 'V', 47}, {'b', 'B', 48},
    {'n', 'N', 49}, {'m', 'M', 50}, {',', '<', 51}, {'.', '>', 52}, {'/', '?', 53},
}};

bool isPrintable(char c) { return c >= 0x20 && c <= 0x7E; }

// Alt held with the key that types `typed`, a printable character.
PcKey altKey(char typed) {
  for (const AltKey& key : altKeys) {
    if (key.unshifted == typed || key.shifted == typed) return extendedKey(key.scanCode);
  }
  return plainKey(static_cast<uint8_t>(typed));  // Space
}

size_t utf8Length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

uint8_t functionKeyScanCode(int number, uint8_t modifierBits) {
  const bool alt = hasBit(modifierBits, Modifiers::alt);
  const bool ctrl = hasBit(modifierBits, Modifiers::ctrl);
  const bool shift = hasBit(modifierBits, Modifiers::shift);
  if (number == 11 || number == 12) {
    const int second = number - 11;
    if (alt) return static_cast<uint8_t>(scan::altF11 + second);
    if (ctrl) return static_cast<uint8_t>(scan::ctrlF11 + second);
    if (shift) return static_cast<uint8_t>(scan::shiftF11 + second);
    return static_cast<uint8_t>(scan::f11 + second);
  }
  const int offset = number - 1;
  if (alt) return static_cast<uint8_t>(scan::altF1 + offset);
  if (ctrl) return static_cast<uint8_t>(scan::ctrlF1 + offset);
  if (shift) return static_cast<uint8_t>(scan::shiftF1 + offset);
  return static_cast<uint8_t>(scan::f1 + offset);
}

KeyTable builtInKeySequences(std::string_view terminalName) {
  KeyTable table;
  if (terminalName.starts_with("linux")) {
    // The console's own numbering past F12; terminfo's kf13-kf20 say the same.
    static constexpr std::array<std::string_view, 8> shifted = {
        "\x1b[25~", "\x1b[26~", "\x1b[28~", "\x1b[29~", "\x1b[31~", "\x1b[32~", "\x1b[33~", "\x1b[34~"};
    for (size_t i = 0; i < shifted.size(); ++i) {
      table.push_back({std::string(shifted[i]), extendedKey(static_cast<uint8_t>(scan::shiftF1 + i))});
    }
  }
  // The Linux console's F1-F5. No other terminal sends these, so every table has them.
  for (int i = 0; i < 5; ++i) {
    table.push_back({std::string("\x1b[[") + static_cast<char>('A' + i),
                     extendedKey(static_cast<uint8_t>(scan::f1 + i))});
  }
  return table;
}

DecodedKeys decodeKeys(std::string_view input, const KeyTable& table, Pending pending) {
  DecodedKeys result;
  size_t at = 0;
  const bool mayWait = pending == Pending::wait;
  while (at < input.size()) {
    const std::string_view rest = input.substr(at);
    const auto byte = static_cast<unsigned char>(rest[0]);
    if (byte == static_cast<unsigned char>(esc)) {
      const TableMatch match = matchTable(rest, table);
      const ParsedSequence parsed = parseEscapeGrammar(rest);
      const bool incomplete = match.couldGrow || parsed.status == ParsedSequence::Status::incomplete;
      if (incomplete && mayWait) break;
      if (match.whole != nullptr) {
        result.keys.push_back(match.whole->key);
        at += match.whole->bytes.size();
      } else if (parsed.status == ParsedSequence::Status::complete) {
        if (parsed.key) result.keys.push_back(*parsed.key);
        at += parsed.length;
      } else if (rest.size() >= 2 && isPrintable(rest[1])) {
        // Alt with a key: terminals send ESC first. With ESC [ and ESC O this is only
        // reached once nothing more came, so Alt-[ and Alt-Shift-O wait like a sequence.
        result.keys.push_back(altKey(rest[1]));
        at += 2;
      } else {
        result.keys.push_back(plainKey(27));
        at += 1;
      }
      continue;
    }
    if (byte < 0x80) {
      // Terminals send DEL for the Backspace key; Ctrl-Space sends NUL, which the PC
      // reports as the extended key 3.
      if (byte == 0x7F) {
        result.keys.push_back(plainKey(8));
      } else if (byte == 0) {
        result.keys.push_back(extendedKey(scan::ctrlSpace));
      } else {
        result.keys.push_back(plainKey(byte));
      }
      at += 1;
      continue;
    }
    const size_t length = utf8Length(byte);
    if (length == 0) {  // not the start of a UTF-8 character
      at += 1;
      continue;
    }
    if (rest.size() < length) {
      if (mayWait) break;
      at = input.size();
      continue;
    }
    char32_t codePoint = byte & (0xFF >> (length + 1));
    bool valid = true;
    for (size_t i = 1; i < length && valid; ++i) {
      const auto next = static_cast<unsigned char>(rest[i]);
      valid = (next & 0xC0) == 0x80;
      codePoint = (codePoint << 6) | (next & 0x3F);
    }
    if (!valid) {
      at += 1;
      continue;
    }
    if (auto pc = cp437::unicodeToCp437(codePoint)) result.keys.push_back(plainKey(*pc));
    at += length;
  }
  result.consumed = at;
  return result;
}

std::vector<int> splitParameters(std::string_view text) {
  std::vector<int> values{0};
  for (char c : text) {
    if (c == ';') {
      values.push_back(0);
    } else if (c >= '0' && c <= '9') {
      values.back() = values.back() * 10 + (c - '0');
      if (values.back() > 9999) values.back() = 9999;
    }
  }
  return values;
}

}  // namespace tty
