// The caller's name as the door's drop file carries it: one line of PC text (code
// page 437) that the door reads back whole.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace board {

// What the door's name field holds.
inline constexpr std::size_t doorNameCapacity = 255;

// The board's name made fit for the door's drop file: blanks at both ends go, control
// bytes go (a CR or a Ctrl-Z would end the door's line or its file early), UTF-8
// letters become their code page 437 bytes ('?' where there is none), and the
// result is cut to the name field. Bytes that are no UTF-8 are taken as PC text.
std::string doorName(std::string_view boardName);

}  // namespace board
