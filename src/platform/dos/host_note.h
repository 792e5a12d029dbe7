// The host's own words for the last file service that failed, kept for the line the
// platform writes to the host's log: a DOS number hides the cause (a drop file that
// cannot be read is "not found" to the door), the host's reason names it. Internal
// to the platform.
#pragma once

#include <string>
#include <string_view>

namespace dos {

// Notes `reason` for the file the program named `name`.
void noteHostReason(std::string_view name, std::string_view reason);
// Notes the host error of `operation` ("read", "write") on the file `name`.
void noteHostError(std::string_view name, std::string_view operation, int hostError);
void clearHostNote();
// The note ("DATA.TXT: Permission denied"), or empty; afterwards there is none.
std::string takeHostNote();
// The note, which stays.
std::string peekHostNote();

}  // namespace dos
