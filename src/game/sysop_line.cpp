#include "game/sysop_line.h"

#include "platform/platform.h"

void tellSysop(std::string_view text) { platform::reportToHost(text); }
