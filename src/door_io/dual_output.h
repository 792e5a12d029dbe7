// All text the door shows goes to the caller and to the local screen alike.
#pragma once

#include <cstdint>

#include "common/counted_string.h"

// Set by an abort key (Ctrl-K, Ctrl-C, space); while set, writeText writes nothing.
extern bool abortOutput;

// The bottom row of the local text window, as setOutputWindow last set it: 24 while
// the status line holds row 25, else 25.
extern int outputWindowBottom;

// Sets the local text window to rows top..bottom, all 80 columns (cursor to its
// top-left), and keeps its bottom row for putLocalChar. Every window the door sets
// goes through here, so that the local output knows where it may scroll.
void setOutputWindow(int top, int bottom);

// Clears abortOutput, so that one abort key skips the rest of one screen rather than
// silencing the call: called at the start of each question screen, at its answer
// prompt, at the colour question, at the Enter pause and at the winner check. When
// output was silenced and the cursor stands inside a line, a line end follows.
void resumeOutput();

void writeText(const CountedString& text);
void writeLine(const CountedString& text);
void writeNewLine();
void putLocalChar(uint8_t character);
void putRemoteChar(uint8_t character);
void checkAbortKeys();
