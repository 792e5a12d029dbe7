// Keys from the local keyboard and the caller's line, and the sysop's keys.
#pragma once

#include <cstdint>

// The result of the last pollKey (or the answer key of the quiz).
extern uint8_t lastKey;

uint8_t getKey();
uint8_t pollKey();
void purgeInput();
uint8_t readRemoteByte();
