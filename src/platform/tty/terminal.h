// The sysop's terminal: mirrors the cell screen and turns the terminal's input into
// PC key codes. Internal to the platform.
#pragma once

namespace tty {

// Takes the terminal (raw mode, the screen drawn) when standard input and output are
// a terminal and the screen is not configured off. Installs the handlers that give
// the terminal back on every end, signals included. Returns false with no terminal.
bool startTerminal();
// Redraws what changed on the cell screen since the last call.
void renderScreen();
// The descriptor idle() sleeps on for keys, or -1.
int inputDescriptor();
// Reads what the terminal sent and pushes the PC key codes into the keyboard buffer.
void readInput();
// Gives the terminal back as it was found. Safe to call more than once.
void stopTerminal();

}  // namespace tty
