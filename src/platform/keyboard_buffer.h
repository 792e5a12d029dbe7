// The BIOS keyboard buffer: key codes waiting to be read. Internal to the platform;
// the terminal reader and the tests put keys in, keyPressed/readKey take them out.
#pragma once

#include <cstdint>

namespace platform {

void pushKeyCode(uint8_t code);
// An extended key: 0, then its scan code.
void pushExtendedKey(uint8_t scanCode);
void clearKeyboard();

}  // namespace platform
