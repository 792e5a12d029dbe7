// The sysop's table of play minutes per security level, ZXQUANDR.LMT.
#pragma once

#include <cstdint>

#include "common/counted_string.h"
#include "share_file/shared_text_file.h"

// The table's file, named at start-up.
extern SharedTextFile timeLimitFile;

// Sets callerRecord.timeLimitMinutes from the first rule for the caller's level.
void loadTimeLimits();
// The caller's play time as the run takes it: the table's rule, else the drop
// file's minutes, and 10 when neither gives any.
void settleTimeLimit();
// A line (spaces trimmed) that is a rule "LEVEL,MINUTES": both numbers, low 16 bits.
bool readTimeLimitRule(const CountedString& line, int16_t& level, int16_t& minutes);
