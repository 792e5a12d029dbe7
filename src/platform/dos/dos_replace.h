// The parts of replacing a file whole (dosCreateReplacement and its commits): the
// temporary names beside the file and their clean-up, and the path that writes the new
// text over the old file when no new file can be made. Internal to the DOS layer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/dos_handles.h"

namespace dos {

// The path a chain of symbolic links ends at (the path itself when it is no link, or
// when it does not exist): the file a replacement puts itself in place of, and where a
// new file made through a link goes. 0 or 3 (a chain too long).
uint16_t followLinks(std::string& path);

std::string directoryOf(const std::string& path);
std::string baseNameOf(const std::string& path);

// A name for a new file beside `target` that no other program uses:
// ".NAME.quandrel-PID-START-SERIAL", the process id and its start time telling the
// next copies of the program whether the one that made it still runs.
std::string temporaryNameBeside(const std::string& target);
// Removes the temporary files beside `target` that processes which have ended left
// (killed between naming a replacement and putting it in place). A file of a process
// that still runs, or whose state cannot be known, is left alone.
void removeStaleTemporaries(const std::string& target);

// The host error of a failed new entry says the directory refuses one.
bool directoryTakesNoNewFile(int hostError);
// The host's reason why no new file can be put in place of `target` (it has other
// hard links, or its directory takes no new entry), or empty.
std::string inPlaceReasonFor(const std::string& target);
// Opens the existing `target` for a replacement written in place: as a writer, in
// compatibility sharing, nothing changed yet. -1 with `error` set.
int openInPlace(std::string_view name, const std::string& target, uint16_t& error);
// Before the first byte is overwritten: the new text fits the size limit and its room
// on the disk is reserved. 0 or the error that leaves the old file as it is.
uint16_t reserveInPlace(const OpenFile& file);
// The new text over the old in one write, the file cut to its length right after and
// synced. A write that went short is undone as far as the host lets it.
uint16_t writeInPlace(const OpenFile& file);
// fsync, again after an interruption; 0 also for a file that has nothing to sync.
uint16_t syncFile(int fd);

}  // namespace dos
