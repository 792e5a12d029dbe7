// DOS names to host paths, as a DOS emulator maps them.
//
// "C:\ZX\FILE.DAT": the drive letter is looked up as QUANDREL_DRIVE_C, "\" and "/"
// separate the components, and each component is matched against the host
// directory without regard to case (an exact match is preferred; among several
// matches that differ only in case the first in byte order is taken).
//
// The current drive is C:. A name without a drive letter is resolved from the
// host's current directory, the door's working directory; "\NAME" without a drive
// starts at the root of C:. C: is QUANDREL_DRIVE_C when that is set, otherwise the
// current directory, so a door started in its own directory finds "C:\..." there
// too. Any other letter without a QUANDREL_DRIVE_ variable is a path not found.
//
// "." and ".." are resolved, but ".." never climbs above the directory the name
// started from (the drive's root, or the current directory for a relative name).
//
// The node directory: several nodes of a board run the door from one directory,
// sharing its question file, time-limit table and top ten, while each caller's drop
// file is the node's own. With QUANDREL_NODE_DIR set, the names the program gave as
// each node's own (platform::setNodeFileNames: the door's drop-file names), given
// bare, are looked for in that directory first and in the current directory after;
// every other name resolves as above.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dos {

// The host directory behind a drive letter, if the letter has one.
std::optional<std::string> driveDirectory(char letter);

// Checks QUANDREL_NODE_DIR: unset, or an existing directory. Returns an empty text or
// a one-line error naming the variable.
std::string checkNodeDirectory();

// Resolves a name whose every component exists (of any type: file, directory,
// device, hidden dot-file). 0, 3 when a directory on the way is missing or is no
// directory, 2 when the last component is missing.
uint16_t resolveExisting(std::string_view name, std::string& hostPath);

// Resolves a name for creating: the directories must exist (else 3); the last
// component is the existing entry that matches it, or else the name as spelled.
uint16_t resolveForCreate(std::string_view name, std::string& hostPath);

}  // namespace dos
