// The quiz itself.
#pragma once

#include "common/counted_string.h"

void runQuizLoop();
// The accepted key (upper-case), or 0 when the answer time-out passed.
uint8_t waitForAnswerKey(const CountedString& validKeys);

// Puts the game's records (question file, top-ten list) back to their start values
// for a new run; run control calls it at the start of every run.
void resetGameState();
