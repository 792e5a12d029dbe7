// The sysop's table of play minutes per security level, ZXQUANDR.LMT.
#pragma once

void loadTimeLimits();
