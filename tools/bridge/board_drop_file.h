// A board's drop file: which kind it is, and the caller it describes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bridge/board_caller.h"

namespace board {

// The kind, from the file's name where it is one of the names boards give these files
// (any case), else from its lines.
DropFileKind detectDropFileKind(std::string_view fileName, const std::vector<std::string>& lines);

// Reads the bytes of the file called `fileName` (its last path component decides the
// kind and, for DORINFOn.DEF, the node).
BoardRead readBoardDropFile(std::string_view fileName, std::string_view bytes, const ReadOptions& options);

// The one line that tells the sysop why the file at `path` was refused.
std::string refusalText(std::string_view path, const Refusal& refusal);

std::string_view kindName(DropFileKind kind);

// The line of a file of this kind that names the caller's port (0 for none).
int portLine(DropFileKind kind);

}  // namespace board
