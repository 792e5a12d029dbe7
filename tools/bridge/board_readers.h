// The reader of each drop-file kind, and what they share. Internal to the board
// library: readBoardDropFile picks the reader.
#pragma once

#include <string>

#include "bridge/board_caller.h"
#include "bridge/board_text.h"

namespace board {

// Each fills `caller` from `fields`; a field that cannot be read leaves its refusal
// in `fields`.
void readDoor32Sys(FieldReader& fields, const ReadOptions& options, BoardCaller& caller);
void readDoorSys(FieldReader& fields, const ReadOptions& options, BoardCaller& caller);
void readDorinfoDef(FieldReader& fields, const ReadOptions& options, BoardCaller& caller);

// The caller's name from `handleLine` (0: the file has none) or `realNameLine`, as
// `choice` says; refused on `realNameLine` when it comes out empty.
std::string callerName(FieldReader& fields, int realNameLine, int handleLine, NameChoice choice);

// The port named on `line` (COM0 local, COMn serial), unless the caller is on stdio.
void readComPortLine(FieldReader& fields, int line, const ReadOptions& options, BoardCaller& caller);

// A speed line's value: 0 or more bit/s.
int32_t readSpeed(FieldReader& fields, int line);

}  // namespace board
