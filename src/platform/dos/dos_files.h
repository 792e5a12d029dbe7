// DOS file services over POSIX. Internal to the platform; the door uses the dos*
// calls of platform.h.
#pragma once

#include <string>

namespace dos {

// Reads QUANDREL_DRIVE_A..Z; returns an empty text or a one-line error.
std::string configureFromEnvironment();
// Closes every handle still open (program end, and between in-process runs).
void closeAllFiles();

}  // namespace dos
