// The platform's own seams between its parts: the step every platform call starts
// with, and the resets the run entry and the in-process tests use. Internal to the
// platform.
#pragma once

#include <cstdint>

#include "platform/pc/text_screen.h"
#include "platform/platform.h"

namespace platform::core {

// The step at the start of every platform call: asks the host for an end request
// (an end signal: the program ends with its code), lets the emulated CPU take its
// pending interrupts and, at most about once per millisecond of machine time,
// services the lines. Re-entry (from an interrupt handler, or from whatever the host
// does at the request) does nothing.
void enter();
// Services the lines now (the waits do, whatever the time since the last service).
void serviceLines();

// ---- the machine (program.cpp)
struct MachineStart {
  bool ansiDriver = true;     // the console's ANSI driver loaded
  bool colourDisplay = true;  // a colour display adapter, else a monochrome one
};
// Powers the machine on: the clocks from the host, the PC reset, a blank console, an
// empty keyboard, no arguments and no exit procedure, no open files.
void startMachine(const MachineStart& start);
// Powers it off: the next run starts a fresh machine from the configuration.
void stopMachine();

// ---- console (console.cpp, dos_output.cpp)
// A blank screen in light grey on black, the whole screen as the window, the cursor
// at 1,1, the console's break check on, the ANSI driver on or off as given.
void resetConsole(bool ansiDriver);
// Takes a Ctrl-C that is next in the keyboard buffer and ends the program with 255.
void breakCheckPoint();
// Moves the rectangle (screen coordinates, inclusive) up one row; the freed bottom
// row becomes blanks in `attribute`.
void scrollUp(int left, int top, int right, int bottom, uint8_t attribute);
// Blanks columns from..to of `row` in `attribute`.
void blankCells(int row, int fromColumn, int toColumn, uint8_t attribute);
// Notes a change of the screen for the renderer.
void screenChanged();
// The screen as the host's terminal shows it.
pc::ScreenView screenView();

// ---- keyboard (keyboard.cpp)
// True (and the key taken) when the next key code is a Ctrl-C typed as such, not
// the scan code half of an extended key.
bool takeBreakKey();
bool keyWaiting();
// Moves the keys the host's terminal has into the keyboard buffer.
void takeHostKeys();

// ---- clocks (clock.cpp)
// Takes the host's time of day and date as the base of later readings, and
// restarts the machine's microsecond count.
void startClock();
// DOS function 2Dh: sets the time of day; the date stays.
void setTimeOfDay(TimeOfDay time);

// ---- program (program.cpp)
// Forgets the arguments and the exit procedure.
void resetProgram();

// ---- random numbers (random.cpp)
void seedRandom(uint64_t seed);

// ---- display adapter (configuration.cpp)
void setColourDisplay(bool colour);

}  // namespace platform::core
