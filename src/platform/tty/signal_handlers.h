// The signal handlers: end signals noted for the platform to act on at its next
// call, and what the handlers give back when the program is stopped, killed or
// crashes while it holds the sysop's terminal. Internal to the platform.
#pragma once

#include <termios.h>

namespace tty {

// Installs the handlers (also without a terminal). SIGINT, SIGTERM and SIGHUP only
// note the signal; a second one makes sure the program ends soon after. SIGXFSZ is
// ignored from now on.
void installSignalHandlers();
// A descriptor that turns readable when an end signal came or the screen must be
// drawn again (a resize, a continue after a stop): a sleep that watches it ends then,
// however long it meant to last, even when the signal came just before the sleep
// began. -1 before installSignalHandlers. takeWakeSignals() makes it quiet again.
int wakeDescriptor();
void takeWakeSignals();
// The end signal noted since the last call, or 0: the platform takes it at its next
// call and ends the program with exitCodeForEndSignal, so that the exit procedures run
// and the terminal is given back.
int takePendingSignal();
// SIGHUP, which a front end sends when the caller drops, ends the run as a lost
// carrier does: 0. SIGTERM and SIGINT end it with 128 + the signal's number.
int exitCodeForEndSignal(int signalNumber);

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
