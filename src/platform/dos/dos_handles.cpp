#include "platform/dos/dos_handles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/dos/dos_errors.h"
#include "platform/dos/host_note.h"
#include "platform/pc/machine.h"

namespace dos {
namespace {

constexpr std::size_t fileHandleCount = 15;
constexpr uint8_t attributeReadOnly = 0x01;

std::array<OpenFile, fileHandleCount> openFiles;

void (*installedStep)() = pc::deliverInterrupts;

bool isPlainFile(const struct stat& status) { return S_ISREG(status.st_mode); }

// Why an entry that is there was refused, in the host's log.
std::string_view notAFileReason(const struct stat& status) {
  if (S_ISDIR(status.st_mode)) return "a directory, not a file";
  if (!S_ISREG(status.st_mode)) return "not a regular file (a FIFO, device or socket)";
  return "read-only";
}

}  // namespace

OpenFile* fileOf(int16_t handle) {
  if (handle < firstFileHandle) return nullptr;
  const std::size_t index = static_cast<std::size_t>(handle - firstFileHandle);
  if (index >= openFiles.size() || openFiles[index].fd == -1) return nullptr;
  return &openFiles[index];
}

int16_t freeHandle() {
  for (std::size_t i = 0; i < openFiles.size(); ++i) {
    if (openFiles[i].fd == -1) return static_cast<int16_t>(firstFileHandle + i);
  }
  return -1;
}

OpenFile& slotOf(int16_t handle) { return openFiles[static_cast<std::size_t>(handle - firstFileHandle)]; }

OpenFile* firstSlot() { return openFiles.data(); }
OpenFile* endSlot() { return openFiles.data() + openFiles.size(); }

bool releaseSlot(OpenFile& file) {
  if (file.replacement && !file.temporaryPath.empty()) unlink(file.temporaryPath.c_str());
  if (file.followerFd != -1) close(file.followerFd);
  const int fd = file.fd;
  file = OpenFile{};
  // The descriptor is gone whatever close says (EINTR included); its locks with it.
  return fd == -1 || close(fd) == 0 || errno == EINTR;
}

void callStep() { installedStep(); }

void setCallStep(void (*step)()) { installedStep = step != nullptr ? step : pc::deliverInterrupts; }

bool isReadOnly(mode_t mode) { return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

int openHost(std::string_view name, const std::string& hostPath, int flags, mode_t permissions, Access access,
             Sharing sharing, uint16_t& error) {
  // A look before the open: a device or a FIFO is not even opened (opening one can
  // wait for a writer, or act on the device), and a read-only file is kept whole.
  struct stat found {};
  if (stat(hostPath.c_str(), &found) == 0) {
    if (!isPlainFile(found) || (access != Access::read && isReadOnly(found.st_mode))) {
      error = errorAccessDenied;
      noteHostReason(name, notAFileReason(found));
      return -1;
    }
  }
  int fd = -1;
  for (;;) {
    // O_NONBLOCK: should the entry have become a FIFO since the look, the open still
    // returns at once and the check below refuses it.
    fd = open(hostPath.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, permissions);
    if (fd != -1 || errno != EINTR) break;
    callStep();
  }
  if (fd == -1) {
    error = errorFromErrno(errno);
    noteHostError(name, "", errno);
    return -1;
  }
  struct stat opened {};
  if (fstat(fd, &opened) != 0 || !isPlainFile(opened)) {
    close(fd);
    error = errorAccessDenied;
    noteHostReason(name, notAFileReason(opened));
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  error = claimSharing(fd, access, sharing);
  if (error != 0) {
    close(fd);
    noteHostReason(name, "in use by another program (DOS sharing)");
    return -1;
  }
  return fd;
}

void takeHandle(int16_t handle, int fd, Access access, Sharing sharing, const std::string& hostPath,
                std::string_view name) {
  OpenFile& file = slotOf(handle);
  file = OpenFile{};
  file.fd = fd;
  file.access = access;
  file.sharing = sharing;
  file.hostPath = hostPath;
  file.name = name;
}

int createHost(std::string_view name, const std::string& hostPath, uint8_t attribute, uint16_t& error) {
  const mode_t permissions = (attribute & attributeReadOnly) != 0 ? 0444 : 0666;
  // NOTE: opened without O_TRUNC: an existing file is emptied only once the sharing
  // check has let the open through, so a refused create leaves the file whole.
  const int fd =
      openHost(name, hostPath, O_RDWR | O_CREAT, permissions, Access::readWrite, Sharing::compatibility, error);
  if (fd == -1) return -1;
  if (ftruncate(fd, 0) != 0) {
    error = errorFromErrno(errno);
    noteHostError(name, "truncate", errno);
    close(fd);
    return -1;
  }
  return fd;
}

int createNewHost(std::string_view name, const std::string& hostPath, uint8_t attribute, uint16_t& error) {
  const mode_t permissions = (attribute & attributeReadOnly) != 0 ? 0444 : 0666;
  int fd = -1;
  for (;;) {
    fd = open(hostPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, permissions);
    if (fd != -1 || errno != EINTR) break;
    callStep();
  }
  if (fd == -1) {
    error = errno == EEXIST ? errorFileExists : errorFromErrno(errno);
    noteHostError(name, "", errno);
    return -1;
  }
  // A file no one else has opened yet: the claim only announces this open to later ones.
  error = claimSharing(fd, Access::readWrite, Sharing::compatibility);
  if (error != 0) {
    close(fd);
    noteHostReason(name, "in use by another program (DOS sharing)");
    return -1;
  }
  return fd;
}

}  // namespace dos
