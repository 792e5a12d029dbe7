// Question text is UTF-8, as a sysop's editor saves it; the door shows code page 437.
// These turn one into the other, through the PC's own character table.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "questions/question_set.h"

// The PC text of one line of question text: each character becomes the byte the door
// shows it with (é 0x82, ° 0xF8, ╔ 0xC9); bytes below 0x80 stay as they are, so the
// checks of the fields still see control bytes. A character with no such byte and
// bytes that are no UTF-8 are reported at `line` and their column (in characters,
// from 1) and stand as "?", so the line's other faults still show.
std::string pcTextOfLine(std::string_view utf8, std::size_t line, std::vector<Fault>& faults);

// The UTF-8 of PC text: bytes 0x80-0xFF become their characters, the exact inverse of
// pcTextOfLine; bytes below 0x80 stay, so a control byte in a faulty record is still
// there for check to name when the dump is read back.
std::string utf8OfPcText(std::string_view pcText);
