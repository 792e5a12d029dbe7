// The door's command line: the local switch, the answer time-out and the location of
// the top-ten files.
#pragma once

#include <string>
#include <vector>

#include "common/counted_string.h"

// The program's arguments split as DOS splits a command tail: at every byte from 0x00
// to 0x20, with no quoting.
std::vector<std::string> commandLineWords();

// Applies the arguments, in order, to runState (localMode, answerTimeoutSeconds,
// topTenBase).
void scanCommandLine(const std::vector<std::string>& words);

// A DOS path cut to the directory (up to the last "\" or ":", at most 67 characters)
// and the base name (up to the first ".", at most 8 characters), upper-cased.
CountedString topTenBaseFromPath(const std::string& path);
