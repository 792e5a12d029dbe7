/*
 * Folds groups of related host errno values into single DOS error numbers, keeping no state.
 */
#include "platform/dos/dos_errors.h"

#include <cerrno>

namespace dos {

uint16_t errorFromErrno(int hostError, uint16_t fault) {
  switch (hostError) {
    case ENOENT: return errorFileNotFound;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG: return errorPathNotFound;
    case EMFILE:
    case ENFILE: return errorTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return errorAccessDenied;
    case EBADF: return errorInvalidHandle;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return errorDiskFull;
    // EIO lands here, giving 29 when a write passes errorWriteFault; so does 0, so call this only
    // after a failure.
    default: return fault;
  }
}

}  // namespace dos
