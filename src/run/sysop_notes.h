// What the door tells the sysop beside what the caller sees: the problems of its
// set-up it can know before the caller plays, each named with its file, the reason
// and the fix, in the call log and on standard error.
#pragma once

#include <string>
#include <string_view>

#include "common/counted_string.h"
#include "game/sysop_line.h"

// The host path a DOS name of the door leads to, or the name itself when it leads
// nowhere.
std::string hostPathOf(std::string_view dosName);
// What stands in the way of writing the bulletin `dosName`, with what it costs and
// the fix; empty when it can be written.
std::string bulletinProblem(std::string_view dosName);
// Why the bulletin `dosName` would be written over in place rather than replaced whole
// (its directory takes no new files, or it has other hard links), with what that costs
// and the fix; empty when it is replaced whole.
std::string inPlaceNote(std::string_view dosName);
// The plain and colour bulletins' problems, and their being written in place, as
// warnings.
void warnOfBulletinProblems();
// The plain and colour bulletins' names.
CountedString plainBulletinName();
CountedString colourBulletinName();
// A local game that nobody can see or play ends at once, exit code 2, and says why.
void refuseUnplayableLocalRun();
