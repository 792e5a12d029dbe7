// Keys from the sysop's keyboard and the caller's line, local keys first, and the
// sysop's two keys that end the call.
#include "door_io/key_input.h"

#include <string_view>

#include "common/counted_string.h"
#include "door_io/carrier.h"
#include "door_io/dual_output.h"
#include "door_io/hang_up.h"
#include "door_state/call_clock.h"
#include "door_state/run_state.h"
#include "platform/platform.h"
#include "serial/rings.h"

uint8_t lastKey = 0;

namespace {

constexpr uint8_t scanShiftF1 = 84;
constexpr uint8_t scanShiftF9 = 92;

// Shift-F1: the sysop takes the caller back to the board at once.
[[noreturn]] void sysopReturnsCaller() {
  runState.callEnd = CallEnd::sysopReturnedCaller;
  if (runState.remoteCaller) {
    writeNewLine();
    writeNewLine();
    writeLine("Your Sysop is returning you to ZENTARIO!");
  }
  platform::endProgram(1);
}

// Shift-F9: hang the caller's modem up; the next carrier check ends the run.
void sysopHangsUp() {
  if (!runState.remoteCaller) return;
  runState.callEnd = CallEnd::sysopHungUp;
  writeNewLine();
  hangUp();
}

}  // namespace

uint8_t getKey() {
  if (platform::keyPressed()) {
    const uint8_t code = platform::readKey();
    if (code != 0) return code;
    // An extended key: its scan code is already waiting behind the 0.
    if (!platform::keyPressed()) return 0;
    const uint8_t scanCode = platform::readKey();
    if (scanCode == scanShiftF1) sysopReturnsCaller();
    if (scanCode == scanShiftF9) sysopHangsUp();
    return 0;
  }
  if (runState.remoteCaller && rxAvailable()) return readRemoteByte();
  // Called with nothing pending: no key, and no wait.
  return 0;
}

uint8_t pollKey() {
  lastKey = 0;
  if (platform::keyPressed()) lastKey = getKey();
  if (runState.remoteCaller && rxAvailable()) lastKey = getKey();
  return lastKey;
}

void purgeInput() {
  while (platform::keyPressed()) platform::readKey();
  if (runState.remoteCaller) flushReceive();
}

uint8_t readRemoteByte() {
  if (rxAvailable()) return readByte();
  return 0;
}

uint8_t waitForKey(std::string_view keys, int32_t seconds) {
  lastKey = 0;
  const int32_t start = secondsOfDay();
  purgeInput();
  for (;;) {
    lastKey = static_cast<uint8_t>(upperCaseLetter(static_cast<char>(pollKey())));
    carrierCheck();
    if (lastKey != 0 && keys.find(static_cast<char>(lastKey)) != std::string_view::npos) return lastKey;
    if (secondsSince(start) > seconds) return 0;
    platform::idle();
  }
}
