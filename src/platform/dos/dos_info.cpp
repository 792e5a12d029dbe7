// What DOS tells about names and failures without opening anything: the extended
// error (59h), the true name (60h), and whether a file could be written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/dos/dos_errors.h"
#include "platform/dos/dos_handles.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/host_note.h"
#include "platform/platform.h"

namespace platform {

using namespace dos;

std::string dosExtendedError() { return peekHostNote(); }

// Resolves as for a create, so a last component that does not exist yet still gets a path; a name
// that cannot be resolved gives an empty text. With C: at its default "." and /srv/door current,
// C:\NEW.DAT becomes /srv/door/NEW.DAT.
std::string dosTrueName(std::string_view name) {
  callStep();
  std::string hostPath;
  if (resolveForCreate(name, hostPath) != 0) return {};
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(hostPath, error);
  return error ? hostPath : absolute.lexically_normal().string();
}

// Changes nothing on the host. `replaceable` answers separately whether the directory takes a new
// entry, and may be true even when the result is an error.
uint16_t dosCheckCreate(std::string_view name, bool& replaceable) {
  callStep();
  replaceable = false;
  clearHostNote();
  std::string hostPath;
  if (const uint16_t error = resolveForCreate(name, hostPath); error != 0) {
    noteHostReason(name, "a directory on its path is missing");
    return error;
  }
  std::error_code absoluteError;
  std::filesystem::path directory =
      std::filesystem::absolute(hostPath, absoluteError).lexically_normal().parent_path();
  if (absoluteError) directory = std::filesystem::path(hostPath).parent_path();
  if (directory.empty()) directory = ".";
  // AT_EACCESS tests the effective ids, as a real open would.
  replaceable = faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
  // Saved now because the stat below may overwrite errno; read only when the directory test
  // failed.
  const int directoryError = errno;
  struct stat found {};
  if (stat(hostPath.c_str(), &found) == 0) {
    // The mode bits are tested too, since root passes faccessat on a 0444 file that openHost would
    // refuse.
    if (!S_ISREG(found.st_mode) || isReadOnly(found.st_mode) ||
        faccessat(AT_FDCWD, hostPath.c_str(), W_OK, AT_EACCESS) != 0) {
      noteHostReason(name, S_ISREG(found.st_mode) ? "read-only for this program" : "not a regular file");
      return errorAccessDenied;
    }
    // Success with `replaceable` false means the file can be written, but only in place.
    return 0;
  }
  if (!replaceable) {
    noteHostReason(name, "its directory " + directory.string() + " takes no new file: " +
                             std::strerror(directoryError));
    return errorAccessDenied;
  }
  return 0;
}

}  // namespace platform
