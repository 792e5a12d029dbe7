// A descriptor a stream line reads or writes without ever blocking, taken so that
// the open file it may share with the program that started the door (a board's
// socket or pipe, the shell's terminal) keeps its file status flags: a board whose
// descriptor the door had left non-blocking would find its own reads failing.
//
//  - a socket is used with per-call flags (MSG_DONTWAIT); its flags are not touched;
//  - a pipe, a FIFO or a terminal gets an open file description of its own, opened
//    again through /proc/self/fd, which may be non-blocking while the shared one
//    stays as it was, whatever ends the program;
//  - a regular file never blocks and is used as it is;
//  - where no description of its own can be had (no /proc, a pseudo-terminal
//    master, a pipe whose other end has gone), the shared one is made non-blocking
//    and given its flags back when the line lets go.
// Internal to the platform.
#pragma once

#include <cstdint>

namespace lines {

enum class DescriptorUse : uint8_t {
  socket,         // per-call flags
  ownCopy,        // a description of the line's own
  asFound,        // never blocks
  flagsRestored,  // made non-blocking, given back at release
};

struct LineDescriptor {
  int fd = -1;     // what the line reads or writes
  int found = -1;  // the descriptor as the host configured it
  DescriptorUse use = DescriptorUse::asFound;
  int foundFlags = 0;         // the file status flags as found
  int foundNoDelay = -1;      // a TCP socket's TCP_NODELAY as found, else -1
};

// Takes `fd` for the line's use. `accessMode` is O_RDONLY, O_WRONLY or O_RDWR: the
// directions the line uses it in (a description of its own is opened for those).
LineDescriptor takeDescriptor(int fd, int accessMode);
// Lets go: closes the line's own copy, gives back what was changed and, with
// `closeFound`, closes the configured descriptor too. The open file itself, and the
// connection behind it, stay as they were for whoever else holds them.
void releaseDescriptor(LineDescriptor& descriptor, bool closeFound);

}  // namespace lines
