// The names a host BBS writes the door's drop file under, in the order the door looks
// for them. The first is the door's own name for it, the one a bridge writes.
#pragma once

#include <array>
#include <string_view>

inline constexpr std::array<std::string_view, 4> dropFileNames = {"ZXDOORS.DAT", "ZXMAIN.DAT", "ZXMESS.DAT",
                                                                  "ZXFILE.DAT"};
