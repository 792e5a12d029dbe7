// The signal side of the terminal: what the handlers give back when the program is
// stopped, killed or crashes while it holds the sysop's terminal. Internal to tty.
#pragma once

#include <termios.h>

namespace tty {

// From now on the handlers give `found` back to `inputDescriptor` and reset the
// terminal's colours and cursor on `outputDescriptor`; after a stop (SIGTSTP, then
// SIGCONT) they take the terminal again with `raw`.
void armEmergencyRestore(int inputDescriptor, int outputDescriptor, const termios& found,
                         const termios& raw);
// The terminal has been given back: the handlers leave it alone.
void disarmEmergencyRestore();

// True once after the terminal changed size or the program was continued after a
// stop: the whole screen has to be drawn again.
bool takeRedrawRequest();

}  // namespace tty
