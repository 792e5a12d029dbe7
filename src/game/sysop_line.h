// The door's own lines for the sysop, beside what the caller sees. The game's (a
// winner who could not be entered in the top ten) go out through tellSysop.
#pragma once

#include <string>
#include <string_view>

// A text of the door's (code page 437) as the sysop's lines show it: UTF-8, each
// control character (a tab, a line end) a "?", so that it never splits a line or a
// field of the log.
std::string shownToTheSysop(std::string_view text);
// A warning line for the sysop (code page 437): in the call log and on standard error.
void tellSysop(std::string_view text);
