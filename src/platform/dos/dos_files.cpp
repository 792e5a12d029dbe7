// The DOS file functions over host descriptors.
#include "platform/dos/dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/dos/dos_errors.h"
#include "platform/dos/dos_handles.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_sharing.h"
#include "platform/dos/host_note.h"

namespace dos {
namespace {

// The attribute bits function 3Ch heeds: a new file may be read-only; a volume
// label or a directory cannot be made this way (access denied). Hidden, system and
// archive have no host counterpart and are taken without effect.
constexpr uint8_t attributeVolumeLabel = 0x08;
constexpr uint8_t attributeDirectory = 0x10;

platform::DosVersion reportedVersion{6, 22};

bool isRegularFile(int fd) {
  struct stat status {};
  return fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

// NOTE: the host descriptor can always read, even for a DOS write-only open: the
// sharing announcements are read locks, which Linux grants only to a descriptor
// open for reading. The DOS access is kept in the table and enforced there.
int hostFlags(Access access) { return access == Access::read ? O_RDONLY : O_RDWR; }

uint16_t writeAll(std::string_view name, int fd, const void* buffer, uint16_t count, uint16_t& bytesWritten) {
  if (count == 0) {
    // Function 40h with nothing to write sets the file's length to the position.
    const off_t position = lseek(fd, 0, SEEK_CUR);
    if (position == -1 || !isRegularFile(fd)) return 0;
    return ftruncate(fd, position) == 0 ? 0 : errorFromErrno(errno, errorWriteFault);
  }
  const auto* bytes = static_cast<const char*>(buffer);
  while (bytesWritten < count) {
    const ssize_t put = write(fd, bytes + bytesWritten, count - bytesWritten);
    if (put == -1 && errno == EINTR) {
      callStep();
      continue;
    }
    if (put == -1) {
      noteHostError(name, "write", errno);
      return errorFromErrno(errno, errorWriteFault);
    }
    bytesWritten = static_cast<uint16_t>(bytesWritten + put);
  }
  return 0;
}

}  // namespace

std::string configureFromEnvironment() {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string variable = std::string("QUANDREL_DRIVE_") + letter;
    const char* value = std::getenv(variable.c_str());
    if (value == nullptr) continue;
    struct stat status {};
    if (*value == '\0' || stat(value, &status) != 0 || !S_ISDIR(status.st_mode)) {
      return variable + "=" + value +
             ": expected an existing directory (the host directory behind drive " + letter + ":)";
    }
  }
  return checkNodeDirectory();
}

void closeAllFiles() {
  for (OpenFile* file = firstSlot(); file != endSlot(); ++file) releaseSlot(*file);
}

void setReportedVersion(platform::DosVersion version) { reportedVersion = version; }

}  // namespace dos

namespace platform {

using namespace dos;

uint16_t findEntry(std::string_view name) {
  callStep();
  std::string hostPath;
  const uint16_t error = resolveExisting(name, hostPath);
  // Function 4Eh says "no more files" when the directory has no such entry.
  return error == errorFileNotFound ? errorNoMoreFiles : error;
}

uint16_t dosOpen(std::string_view name, uint8_t mode, int16_t& handle) {
  callStep();
  handle = -1;
  clearHostNote();
  const auto access = static_cast<Access>(mode & dosMode::accessBits);
  const auto sharing = static_cast<Sharing>(sharingField(mode));
  if (access > Access::readWrite || sharing > Sharing::denyNone) return errorInvalidAccess;
  const int16_t newHandle = freeHandle();
  if (newHandle == -1) return errorTooManyOpenFiles;
  std::string hostPath;
  if (const uint16_t error = resolveExisting(name, hostPath); error != 0) return error;
  uint16_t error = 0;
  const int fd = openHost(name, hostPath, hostFlags(access), 0, access, sharing, error);
  if (fd == -1) return error;
  takeHandle(newHandle, fd, access, sharing, hostPath, name);
  handle = newHandle;
  return 0;
}

uint16_t dosCreate(std::string_view name, uint8_t attribute, int16_t& handle) {
  callStep();
  handle = -1;
  clearHostNote();
  if ((attribute & (attributeVolumeLabel | attributeDirectory)) != 0) return errorAccessDenied;
  const int16_t newHandle = freeHandle();
  if (newHandle == -1) return errorTooManyOpenFiles;
  std::string hostPath;
  if (const uint16_t error = resolveForCreate(name, hostPath); error != 0) return error;
  uint16_t error = 0;
  const int fd = createHost(name, hostPath, attribute, error);
  if (fd == -1) return error;
  takeHandle(newHandle, fd, Access::readWrite, Sharing::compatibility, hostPath, name);
  handle = newHandle;
  return 0;
}

uint16_t dosRead(int16_t handle, void* buffer, uint16_t count, uint16_t& bytesRead) {
  callStep();
  bytesRead = 0;
  const OpenFile* file = fileOf(handle);
  if (file == nullptr) return errorInvalidHandle;
  if (file->access == Access::write) return errorAccessDenied;
  auto* bytes = static_cast<char*>(buffer);
  while (bytesRead < count) {
    const ssize_t got = read(file->fd, bytes + bytesRead, count - bytesRead);
    if (got == -1 && errno == EINTR) {
      callStep();
      continue;
    }
    if (got == -1) {
      noteHostError(file->name, "read", errno);
      return errorFromErrno(errno, errorReadFault);
    }
    if (got == 0) break;
    bytesRead = static_cast<uint16_t>(bytesRead + got);
  }
  return 0;
}

uint16_t dosWrite(int16_t handle, const void* buffer, uint16_t count, uint16_t& bytesWritten) {
  callStep();
  bytesWritten = 0;
  OpenFile* file = fileOf(handle);
  if (file == nullptr) return errorInvalidHandle;
  if (file->access == Access::read) return errorAccessDenied;
  const uint16_t error = writeAll(file->name, file->fd, buffer, count, bytesWritten);
  // A replacement that lost a write must never be put in place.
  if (error != 0 && file->firstWriteError == 0) file->firstWriteError = error;
  return error;
}

uint16_t dosSeek(int16_t handle, int32_t offset, uint8_t whence, int32_t& position) {
  callStep();
  position = 0;
  const OpenFile* file = fileOf(handle);
  if (file == nullptr) return errorInvalidHandle;
  constexpr std::array<int, 3> hostWhence{SEEK_SET, SEEK_CUR, SEEK_END};
  if (whence >= hostWhence.size()) return errorInvalidFunction;
  const off_t current = lseek(file->fd, 0, SEEK_CUR);
  const off_t moved = lseek(file->fd, offset, hostWhence[whence]);
  if (moved == -1) return errorSeek;  // before the start of the file
  if (moved > INT32_MAX) {
    // Not a position DOS can report: stay where the file was.
    lseek(file->fd, current, SEEK_SET);
    return errorSeek;
  }
  position = static_cast<int32_t>(moved);
  return 0;
}

uint16_t dosFileSize(int16_t handle, int32_t& size) {
  callStep();
  size = 0;
  const OpenFile* file = fileOf(handle);
  if (file == nullptr) return errorInvalidHandle;
  struct stat status {};
  if (fstat(file->fd, &status) != 0) return errorFromErrno(errno);
  if (status.st_size > INT32_MAX) return errorSeek;
  size = static_cast<int32_t>(status.st_size);
  // A file too short for what the program wants of it is refused by the program in
  // its own words ("not found"): its size is the reason.
  noteHostReason(file->name, std::to_string(size) + (size == 1 ? " byte long" : " bytes long"));
  return 0;
}

uint16_t dosClose(int16_t handle) {
  callStep();
  OpenFile* file = fileOf(handle);
  if (file == nullptr) return errorInvalidHandle;
  // A replacement closed without its commit is dropped: the old file stays.
  if (!releaseSlot(*file)) return errorFromErrno(errno, errorWriteFault);
  return 0;
}

uint16_t dosLockRegion(int16_t handle, uint32_t offset, uint32_t length, bool lock) {
  callStep();
  OpenFile* file = fileOf(handle);
  if (file == nullptr) return errorInvalidHandle;
  if (!lock) {
    const uint16_t error = unlockRegion(file->fd, file->regions, offset, length);
    if (error == 0 && file->followerFd != -1) releaseRegionOn(file->followerFd, offset, length);
    return error;
  }
  const uint16_t error = lockRegion(file->fd, file->regions, offset, length);
  if (error == 0 && file->followerFd != -1) holdRegionOn(file->followerFd, offset, length);
  return error;
}

DosVersion dosVersion() {
  callStep();
  return reportedVersion;
}

}  // namespace platform
