// Keys from the local keyboard and the caller's line, and the sysop's keys.
#pragma once

#include <cstdint>
#include <string_view>

// The result of the last pollKey (or the answer key of the quiz).
extern uint8_t lastKey;

uint8_t getKey();
uint8_t pollKey();
void purgeInput();
uint8_t readRemoteByte();
// True while a key is pending on either side: pollKey would find one now.
bool inputWaiting();

// The timed key wait of the answer and the prompts: purges the input, then polls
// both sides until one of `keys` (upper-case) arrives, which it returns, or until
// more than `seconds` have passed since the start, when it returns 0. Every pass
// leaves the key it polled, upper-cased, in lastKey, and checks the caller's carrier
// (a lost carrier ends the run); other keys are ignored and do not restart the time.
uint8_t waitForKey(std::string_view keys, int32_t seconds);
