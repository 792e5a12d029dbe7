// DOS error numbers the file services give, and the mapping from host errno values.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace dos {

// The numbers the door tests by name are platform.h's own, so the two lists cannot drift.
inline constexpr uint16_t errorInvalidFunction = 1;
inline constexpr uint16_t errorFileNotFound = platform::dosFileNotFound;
inline constexpr uint16_t errorPathNotFound = platform::dosPathNotFound;
inline constexpr uint16_t errorTooManyOpenFiles = 4;
inline constexpr uint16_t errorAccessDenied = platform::dosAccessDenied;
inline constexpr uint16_t errorInvalidHandle = platform::dosInvalidHandle;
inline constexpr uint16_t errorInvalidAccess = 12;
inline constexpr uint16_t errorNoMoreFiles = 18;
inline constexpr uint16_t errorSeek = 25;
inline constexpr uint16_t errorWriteFault = 29;
inline constexpr uint16_t errorReadFault = 30;
inline constexpr uint16_t errorGeneralFailure = 31;
inline constexpr uint16_t errorSharingViolation = platform::dosSharingViolation;
inline constexpr uint16_t errorLockViolation = platform::dosLockViolation;
inline constexpr uint16_t errorSharingBufferExceeded = 36;
inline constexpr uint16_t errorDiskFull = platform::dosDiskFull;

// The DOS error for a failed host call. `fault` is what an I/O error means for the
// call at hand (read fault, write fault or general failure).
uint16_t errorFromErrno(int hostError, uint16_t fault = errorGeneralFailure);

}  // namespace dos
