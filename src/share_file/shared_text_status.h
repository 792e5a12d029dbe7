// The driver's status codes and its pending-status rule, shared by its two halves.
#pragma once

#include <cstdint>

// An operation on a record in the wrong state.
inline constexpr uint16_t sharedFileNotAssigned = 102;
inline constexpr uint16_t sharedFileNotOpen = 103;
inline constexpr uint16_t sharedFileNotForReading = 104;
inline constexpr uint16_t sharedFileNotForWriting = 105;
// A write that put fewer bytes than asked without an error: DOS's "disk full".
inline constexpr uint16_t sharedFileDiskFull = 39;

// Leaves a failing status for ioResult(); 0 leaves the pending one as it is.
void reportSharedStatus(uint16_t status);
// While a status waits to be read, reads and writes on every file do nothing.
bool sharedStatusPending();
