// The sysop's table of play minutes per security level, ZXQUANDR.LMT.
#pragma once

#include "share_file/shared_text_file.h"

// The table's file, named at start-up.
extern SharedTextFile timeLimitFile;

void loadTimeLimits();
