// What the door tells the sysop beside what the caller sees: the problems of its
// set-up it can know before the caller plays, each named with its file, the reason
// and the fix, in the call log and on standard error.
#pragma once

#include <string>
#include <string_view>

#include "common/counted_string.h"

// A text of the door's (code page 437) as the sysop's lines show it: UTF-8, each
// control character (a tab, a line end) a "?", so that it never splits a line or a
// field of the log.
std::string shownToTheSysop(std::string_view text);
// The host path a DOS name of the door leads to, or the name itself when it leads
// nowhere.
std::string hostPathOf(std::string_view dosName);
// What stands in the way of writing the bulletin `dosName`, with what it costs and
// the fix; empty when it can be written.
std::string bulletinProblem(std::string_view dosName);
// The plain and colour bulletins' problems, as warnings.
void warnOfBulletinProblems();
// The plain and colour bulletins' names.
CountedString plainBulletinName();
CountedString colourBulletinName();
// A local game that nobody can see or play ends at once, exit code 2, and says why.
void refuseUnplayableLocalRun();
