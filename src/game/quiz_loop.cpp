#include "game/quiz_loop.h"

void runQuizLoop() {}
uint8_t waitForAnswerKey(const CountedString&) { return 0; }
void resetGameState() {}
