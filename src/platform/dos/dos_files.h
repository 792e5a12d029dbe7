// DOS file services over POSIX. Internal to the platform; the door uses the dos*
// calls of platform.h.
//
// Handles: DOS gives a program 20 handles, of which 0-4 are the standard devices;
// file handles are 5 to 19, so the 16th file open at once gets error 4. Each handle
// is a host descriptor of its own (close-on-exec), and so an open file description
// of its own, which carries the sharing and region locks (dos_sharing.h). Names are
// mapped as dos_names.h describes.
#pragma once

#include <string>

#include "platform/platform.h"

namespace dos {

// Checks QUANDREL_DRIVE_A..Z and QUANDREL_NODE_DIR; returns an empty text or a one-line error.
std::string configureFromEnvironment();
// Closes every handle still open (program end, and between in-process runs).
void closeAllFiles();
// The version function 30h reports (6.22 at start), as SETVER makes DOS tell a
// program some other version.
void setReportedVersion(platform::DosVersion version);

}  // namespace dos
