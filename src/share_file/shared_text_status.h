// The status every operation of the text-file driver leaves: 0, a DOS error number or
// one of the driver's own codes, pending until ioResult() takes it.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// An operation on a record in the wrong state.
inline constexpr uint16_t sharedFileNotAssigned = 102;
inline constexpr uint16_t sharedFileNotOpen = 103;
inline constexpr uint16_t sharedFileNotForReading = 104;
inline constexpr uint16_t sharedFileNotForWriting = 105;
// A write that put fewer bytes than asked without an error: DOS's "disk full".
inline constexpr uint16_t sharedFileDiskFull = platform::dosDiskFull;

// Status of the last file operation, 0 for success; reading it clears it. While a
// status is pending, further reads and writes on any file do nothing. Opens and
// closes still act (a close still writes out what is buffered) and leave a status
// of their own only when they fail: 0 or a DOS error, or 102 not assigned, 103 not
// open, 104 not open for reading, 105 not open for writing. A failed DOS read,
// write or close under the driver reports its DOS error.
uint16_t ioResult();

// Leaves a failing status for ioResult(); 0 leaves the pending one as it is.
void reportSharedStatus(uint16_t status);
// While a status waits to be read, reads and writes on every file do nothing.
bool sharedStatusPending();
