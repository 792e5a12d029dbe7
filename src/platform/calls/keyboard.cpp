// The BIOS keyboard buffer, the console's Ctrl-C check and the keyboard calls of
// platform.h.
#include "platform/calls/keyboard.h"

#include <deque>
#include <vector>

#include "platform/calls/call_step.h"
#include "platform/host/host_services.h"
#include "platform/platform.h"

namespace platform {

namespace {

struct KeyCode {
  uint8_t code;
  // The second half of an extended key: a scan code, never a typed character, so a
  // scan code of 3 is not taken for Ctrl-C.
  bool scanCode;
};

struct Keyboard {
  // NOTE: unbounded, unlike the BIOS's 15 keys: a pasted or scripted burst of keys
  // is kept whole rather than beeped away.
  std::deque<KeyCode> keys;
  bool breakCheck = true;  // the console's own Ctrl-Break check
};

Keyboard keyboard;

constexpr uint8_t ctrlC = 3;

}  // namespace

void pushKeyCode(uint8_t code) { keyboard.keys.push_back({code, false}); }

void pushExtendedKey(uint8_t scanCode) {
  keyboard.keys.push_back({0, false});
  keyboard.keys.push_back({scanCode, true});
}

void clearKeyboard() { keyboard.keys.clear(); }

void resetKeyboard() { keyboard = Keyboard{}; }

bool keyWaiting() { return !keyboard.keys.empty(); }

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

bool takeBreakKey() {
  std::deque<KeyCode>& keys = keyboard.keys;
  if (keys.empty() || keys.front().scanCode || keys.front().code != ctrlC) return false;
  keys.pop_front();
  return true;
}

void breakCheckPoint() {
  if (takeBreakKey()) endProgram(255);
}

bool consoleBreakCheck() { return keyboard.breakCheck; }

void setConsoleBreakCheck(bool on) { keyboard.breakCheck = on; }

bool keyPressed() {
  beginCall();
  takeHostKeys();
  return keyWaiting();
}

uint8_t readKey() {
  beginCall();
  takeHostKeys();
  while (!keyWaiting()) {
    idle();
    takeHostKeys();
  }
  if (keyboard.breakCheck) breakCheckPoint();
  const uint8_t code = keyboard.keys.front().code;
  keyboard.keys.pop_front();
  return code;
}

}  // namespace platform
