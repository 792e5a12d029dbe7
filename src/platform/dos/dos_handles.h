// The handle table and the host open that every DOS open goes through. Internal to
// the DOS layer (dos_files.cpp, dos_replace.cpp).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/dos_sharing.h"

namespace dos {

struct OpenFile {
  int fd = -1;  // -1: the handle is free
  Access access = Access::read;
  Sharing sharing = Sharing::compatibility;
  RegionTable regions;
  std::string hostPath;  // the file the name led to when it was opened
  std::string name;      // as the program named it, for the host's reasons (host_note.h)
  // A replacement (dos_replace.h): written under no name yet, or beside `hostPath`
  // under `temporaryPath`, until it is committed; closed uncommitted, it is dropped.
  bool replacement = false;
  // The directory took no new file, or the file has other hard links: the new text is
  // kept here and written over the old file at the commit (dos_replace.h).
  bool inPlace = false;
  std::string inPlaceText;
  std::string temporaryPath;
  uint16_t firstWriteError = 0;  // a replacement that failed a write is never committed
  // The replaced file's locks, held on the file that took its name (see dos_replace.h).
  int followerFd = -1;
};

inline constexpr int16_t firstFileHandle = 5;

// The open file of a handle, or nullptr when the handle is not an open file.
OpenFile* fileOf(int16_t handle);
// The lowest free handle, as DOS hands them out; -1 when all are in use.
int16_t freeHandle();
OpenFile& slotOf(int16_t handle);
// Fills a free slot with a host descriptor just opened.
void takeHandle(int16_t handle, int fd, Access access, Sharing sharing, const std::string& hostPath,
                std::string_view name);
// Every slot, for the looks across handles (the locks a replacement carries over).
OpenFile* firstSlot();
OpenFile* endSlot();
// Closes the descriptors of a slot (a replacement not yet committed is dropped) and
// frees it; false, with errno set, when the host's close failed.
bool releaseSlot(OpenFile& file);

// The step every DOS call starts with, and takes again when a host call was cut short
// by a signal: the interrupts the emulated CPU takes between calls and, once the
// platform's calls install theirs, the end request of an end signal (which ends the
// program right there).
void callStep();
void setCallStep(void (*step)());

// Read-only in the DOS sense: no one has write permission. Root's ability to write
// anyway does not count; DOS refuses such a file to every program.
bool isReadOnly(mode_t mode);

// Opens `hostPath` for a DOS open: refuses anything but a regular file (directories,
// FIFOs, devices, sockets: access denied) without ever waiting in the open, refuses a
// read-only file to a writer, and claims the sharing. The descriptor, or -1 with
// `error` set and the host's reason noted against `name`, the file as the program
// named it.
int openHost(std::string_view name, const std::string& hostPath, int flags, mode_t permissions, Access access,
             Sharing sharing, uint16_t& error);

// Function 3Ch on a host path: a new file (read-only when `attribute` says so) or the
// existing one emptied, open read/write in compatibility mode; -1 with `error` set
// and the host's reason noted against `name`.
int createHost(std::string_view name, const std::string& hostPath, uint8_t attribute, uint16_t& error);

// Function 5Bh on a host path (links already followed): a new file only; an entry
// already there, whatever it is, gives 80 and stays as it is.
int createNewHost(std::string_view name, const std::string& hostPath, uint8_t attribute, uint16_t& error);

}  // namespace dos
