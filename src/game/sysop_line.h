// The door's own lines for the sysop, beside what the caller sees: a winner who could
// not be entered in the top ten, bulletins that are written in place. Every such line
// goes out through tellSysop, the one road to the sysop's log.
#pragma once

#include <string_view>

// One line (code page 437) for the sysop: standard error, through the host's log.
void tellSysop(std::string_view text);
