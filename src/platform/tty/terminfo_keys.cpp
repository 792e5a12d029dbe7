// Key sequences from terminfo. terminfo numbers the function keys past F12 by
// convention: kf13-kf24 are Shift-F1-F12, kf25-kf36 Ctrl-F1-F12, kf49-kf60 Alt-F1-F12
// (kf37-kf48, Ctrl-Shift, have no PC scan codes). The Linux console entry follows it
// for its Shift-F1-F8 (kf13 = ESC [ 25 ~).
#include "platform/tty/terminfo_keys.h"

#include <curses.h>
#include <term.h>

#include <array>
#include <cstdlib>
#include <string>

namespace tty {
namespace {

struct NamedKey {
  const char* capability;
  PcKey key;
};

constexpr std::array<NamedKey, 11> editingKeys{{
    {"kcuu1", extendedKey(scan::up)},      {"kcud1", extendedKey(scan::down)},
    {"kcub1", extendedKey(scan::left)},    {"kcuf1", extendedKey(scan::right)},
    {"khome", extendedKey(scan::home)},    {"kend", extendedKey(scan::end)},
    {"kpp", extendedKey(scan::pageUp)},    {"knp", extendedKey(scan::pageDown)},
    {"kich1", extendedKey(scan::insert)},  {"kdch1", extendedKey(scan::del)},
    {"kcbt", extendedKey(scan::shiftTab)},
}};

// The PC key of terminfo's kfN, or 0 when the PC has none.
uint8_t functionKeyFromNumber(int n) {
  if (n < 1 || n > 60) return 0;
  const int key = (n - 1) % 12 + 1;
  static constexpr std::array<uint8_t, 5> modifiers = {
      0, static_cast<uint8_t>(Modifiers::shift), static_cast<uint8_t>(Modifiers::ctrl), 0xFF,
      static_cast<uint8_t>(Modifiers::alt)};
  const uint8_t bits = modifiers[(n - 1) / 12];
  if (bits == 0xFF) return 0;
  return functionKeyScanCode(key, bits);
}

void addSequence(KeyTable& table, const char* capability, PcKey key) {
  // tigetstr wants a writable name in older headers.
  std::string name = capability;
  const char* value = tigetstr(name.data());
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return;
  // Single bytes (kbs is DEL or BS) are the decoder's own business.
  if (value[0] != 0x1B || value[1] == '\0') return;
  table.push_back({value, key});
}

}  // namespace

TerminalDescription describeTerminal(int outputDescriptor) {
  TerminalDescription description;
  if (const char* term = std::getenv("TERM")) description.name = term;
  int error = 0;
  if (!description.name.empty() && setupterm(nullptr, outputDescriptor, &error) == OK) {
    description.terminfoFound = true;
    for (int n = 1; n <= 60; ++n) {
      if (uint8_t code = functionKeyFromNumber(n)) {
        addSequence(description.keys, ("kf" + std::to_string(n)).c_str(), extendedKey(code));
      }
    }
    for (const NamedKey& named : editingKeys) addSequence(description.keys, named.capability, named.key);
    std::string colours = "colors";
    if (int count = tigetnum(colours.data()); count > 0) description.colours = count;
    del_curterm(cur_term);
  }
  for (KeySequence& builtIn : builtInKeySequences(description.name)) description.keys.push_back(builtIn);
  return description;
}

}  // namespace tty
