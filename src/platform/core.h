// The platform's own seams between its parts: the step every platform call starts
// with, the test platform's hooks, and the resets the run entry and the test
// platform use. Internal to the platform.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace platform::core {

// The step at the start of every platform call: takes a pending signal (ending the
// program with 128 + its number), runs the test platform's due actions, lets the
// emulated CPU take its pending interrupts and, at most about once per millisecond
// of machine time, services the lines. Re-entry (from an interrupt handler or a test
// action that calls the platform) does nothing.
void enter();
// Services the lines now (the waits do, whatever the time since the last service).
void serviceLines();

// True once the test platform has been reset in this process; from then on the
// clock is virtual and no terminal is used.
bool underTest();

// ---- console (screen.cpp, dos_output.cpp)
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

// ---- keyboard (keyboard.cpp)
// True (and the key taken) when the next key code is a Ctrl-C typed as such, not
// the scan code half of an extended key.
bool takeBreakKey();
bool keyWaiting();

// ---- clocks (clock.cpp)
// Takes the host's time of day and date as the base of later readings, and
// restarts the machine's microsecond count.
void startHostClock();
// Microseconds of the host's monotonic clock.
uint64_t monotonicMicros();

// ---- program (program.cpp)
// Forgets the arguments and the exit procedure.
void resetProgram();

// ---- random numbers (random.cpp)
void seedRandom(uint64_t seed);

// ---- the test platform's hooks (test_platform.cpp); only called under test.
void testRunDueActions();
// Counts one dosPutChar and runs the actions due before it.
void testBeforeOutputChar();
void testRecordOutput(uint8_t character);
// Lets idleStepMs of virtual time pass and runs the everyIdle actions.
void testIdle();
void testDelay(uint16_t milliseconds);
uint64_t testMicros();
TimeOfDay testTimeOfDay();
Date testDate();
bool testColourDisplay();
uint32_t testRandomSeed();

}  // namespace platform::core
