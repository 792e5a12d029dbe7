// The quiz itself.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/counted_string.h"

// The quiz ends after this many time-outs in a row ...
inline constexpr uint8_t endingTimeoutStreak = 13;
// ... or when this many minutes or fewer are left.
inline constexpr int16_t endingMinutesLeft = 2;

void runQuizLoop();
// The accepted key (upper-case), or 0 when the answer time-out passed.
uint8_t waitForAnswerKey(const CountedString& validKeys);

// The text with spaces appended up to 36 characters, where the second column starts;
// a longer text stays as it is.
CountedString padToAnswerColumn(std::string_view text);
