// All text the door shows goes to the caller and to the local screen alike.
#pragma once

#include <cstdint>

#include "common/counted_string.h"

// Set by an abort key (Ctrl-K, Ctrl-C, space); while set, writeText writes nothing.
extern bool abortOutput;

// Clears abortOutput: called at the start of each question screen and each prompt, so
// that one abort key skips the rest of one screen rather than silencing the call.
void resumeOutput();

void writeText(const CountedString& text);
void writeLine(const CountedString& text);
void writeNewLine();
void putLocalChar(uint8_t character);
void putRemoteChar(uint8_t character);
void checkAbortKeys();
