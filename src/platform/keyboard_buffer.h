// The BIOS keyboard buffer: key codes waiting to be read. Internal to the platform;
// the host's keys (and a test's) go in, keyPressed/readKey take them out.
#pragma once

#include <cstdint>

namespace platform {

void pushKeyCode(uint8_t code);
// An extended key: 0, then its scan code.
void pushExtendedKey(uint8_t scanCode);
void clearKeyboard();

}  // namespace platform
