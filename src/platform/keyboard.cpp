// The BIOS keyboard buffer and the keyboard calls of platform.h.
#include <deque>
#include <vector>

#include "platform/core.h"
#include "platform/host/host_services.h"
#include "platform/keyboard_buffer.h"
#include "platform/screen.h"

namespace platform {

namespace {

struct KeyCode {
  uint8_t code;
  // The second half of an extended key: a scan code, never a typed character, so a
  // scan code of 3 is not taken for Ctrl-C.
  bool scanCode;
};

// NOTE: unbounded, unlike the BIOS's 15 keys: a pasted or scripted burst of keys
// is kept whole rather than beeped away.
std::deque<KeyCode> keys;

constexpr uint8_t ctrlC = 3;

}  // namespace

void pushKeyCode(uint8_t code) { keys.push_back({code, false}); }

void pushExtendedKey(uint8_t scanCode) {
  keys.push_back({0, false});
  keys.push_back({scanCode, true});
}

void clearKeyboard() { keys.clear(); }

namespace core {

bool takeBreakKey() {
  if (keys.empty() || keys.front().scanCode || keys.front().code != ctrlC) return false;
  keys.pop_front();
  return true;
}

bool keyWaiting() { return !keys.empty(); }

void takeHostKeys() {
  static std::vector<host::Key> typed;  // kept between calls: no allocation per look
  typed.clear();
  host::hostServices().readKeys(typed);
  for (const host::Key& key : typed) {
    if (key.extended) {
      pushExtendedKey(key.code);
    } else {
      pushKeyCode(key.code);
    }
  }
}

}  // namespace core

bool keyPressed() {
  core::enter();
  core::takeHostKeys();
  return !keys.empty();
}

uint8_t readKey() {
  core::enter();
  core::takeHostKeys();
  while (keys.empty()) {
    idle();
    core::takeHostKeys();
  }
  if (screen().breakCheck) core::breakCheckPoint();
  uint8_t code = keys.front().code;
  keys.pop_front();
  return code;
}

}  // namespace platform
