// The BIOS keyboard buffer and the console's Ctrl-C check on it. The host's keys go
// in (and a test's); keyPressed/readKey of platform.h take them out. Internal to the
// platform.
#pragma once

#include <cstdint>

namespace platform {

void pushKeyCode(uint8_t code);
// An extended key: 0, then its scan code.
void pushExtendedKey(uint8_t scanCode);
void clearKeyboard();
// An empty buffer and the break check on, as at start.
void resetKeyboard();
bool keyWaiting();
// Moves the keys the host's terminal has into the buffer.
void takeHostKeys();

// True (and the key taken) when the next key code is a Ctrl-C typed as such, not
// the scan code half of an extended key.
bool takeBreakKey();
// Takes a Ctrl-C that is next in the buffer and ends the program with 255.
void breakCheckPoint();
// The console's own Ctrl-Break check (setConsoleBreakCheck), on at start.
bool consoleBreakCheck();

}  // namespace platform
