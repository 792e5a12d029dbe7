// The sysop's terminal: mirrors the cell screen and turns the terminal's input into
// PC key codes. Internal to the platform.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pc/text_screen.h"
#include "platform/tty/key_decoder.h"

namespace tty {

// Takes the terminal (raw mode, `screen` drawn) when standard input and output are
// a terminal and the screen is not configured off. Installs the handlers that give
// the terminal back on every end, signals included. Returns false with no terminal.
bool startTerminal(const pc::ScreenView& screen);
// Redraws what changed on the cell screen since the last call.
void renderScreen(const pc::ScreenView& screen);
// The descriptor a sleep watches for keys, or -1.
int inputDescriptor();
// Reads what the terminal sent and adds the PC keys it makes to `keys`.
void readInput(std::vector<PcKey>& keys);
// While bytes read wait for the rest of a key sequence: the steady-clock microsecond
// (CLOCK_MONOTONIC) from which readInput takes them as typed. 0 while none wait.
uint64_t pendingKeysDueMicros();
// Gives the terminal back as it was found, the screen as last drawn left in view.
// Safe to call more than once.
void stopTerminal();

}  // namespace tty
