// Replacing a file whole: a new file in the old one's directory, written there without
// a name (O_TMPFILE) or, where the file system has no such files, under a hidden
// temporary name; committed by giving it a name and renaming that over the old file.
// Several replacements committed together are all synced and named first and then
// renamed one right after the other, so that a kill leaves the old files or the new
// ones but for the instant between two renames. A program killed before the commit
// leaves the old files and, with O_TMPFILE, nothing else; the ".NAME.quandrel-..."
// files a kill between the naming and the renames leaves are removed by the next
// replacement of the file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <set>
#include <string>
#include <vector>

#include "platform/dos/dos_errors.h"
#include "platform/dos/dos_handles.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_replace.h"
#include "platform/dos/dos_sharing.h"
#include "platform/platform.h"

namespace dos {
namespace {

constexpr int linkHopLimit = 40;  // as the kernel's own limit on a chain of links

// A file system without O_TMPFILE says so in one of these ways.
bool noUnnamedFiles(int hostError) {
  return hostError == EOPNOTSUPP || hostError == EISDIR || hostError == EINVAL;
}

// A new file beside `target`: unnamed where the file system allows, else under a
// temporary name (returned in `temporaryPath`). -1 with errno set when it fails.
int newFileBeside(const std::string& target, std::string& temporaryPath) {
  int fd = open(directoryOf(target).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd != -1 || !noUnnamedFiles(errno)) return fd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporaryPath = temporaryNameBeside(target);
    fd = open(temporaryPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd != -1 || errno != EEXIST) break;
  }
  if (fd == -1) temporaryPath.clear();
  return fd;
}

// The new file takes the old one's permissions and, where the host lets it, its owner.
void copyPermissions(int fd, const struct stat& old) {
  fchmod(fd, old.st_mode & 07777);
  if (fchown(fd, old.st_uid, old.st_gid) == 0) return;
  // Not this program's to give: the group alone may still be, else the creator's stays.
  if (fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0) return;
}

// Gives an unnamed file a temporary name beside its target, so that it can be renamed.
uint16_t nameUnnamedFile(OpenFile& file) {
  const std::string procPath = "/proc/self/fd/" + std::to_string(file.fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = temporaryNameBeside(file.hostPath);
    if (linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
        linkat(file.fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) {
      file.temporaryPath = name;
      return 0;
    }
    if (errno != EEXIST) return errorFromErrno(errno, errorWriteFault);
  }
  return errorFromErrno(EEXIST, errorWriteFault);
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The region locks of this program's handles on the file being replaced are taken on
// the replacement before it has the name (a follower descriptor of each such handle).
void carryLocksOver(const OpenFile& replacement) {
  struct stat old {};
  if (stat(replacement.hostPath.c_str(), &old) != 0) return;
  for (OpenFile* file = firstSlot(); file != endSlot(); ++file) {
    if (file->fd == -1 || file == &replacement || file->regions.count == 0) continue;
    struct stat held {};
    const bool onOldFile = (fstat(file->fd, &held) == 0 && sameFile(held, old)) ||
                           (file->followerFd != -1 && fstat(file->followerFd, &held) == 0 && sameFile(held, old));
    if (!onOldFile) continue;
    const int follower = dup(replacement.fd);
    if (follower == -1) continue;
    fcntl(follower, F_SETFD, FD_CLOEXEC);
    for (uint8_t i = 0; i < file->regions.count; ++i) {
      holdRegionOn(follower, file->regions.regions[i].offset, file->regions.regions[i].length);
    }
    if (file->followerFd != -1) close(file->followerFd);
    file->followerFd = follower;
  }
}

// Best effort: the rename itself reaches the disk.
void syncDirectory(const std::string& directoryPath) {
  const int directory = open(directoryPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory == -1) return;
  fsync(directory);
  close(directory);
}

// A replacement goes through wherever a reader could open the old file: a program
// that denies writing keeps its view (its open file stays as it was), one that
// denies reading, or everything, keeps the file to itself. 0 or 32.
uint16_t replacementAllowedBy(const std::string& target) {
  const int fd = open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd == -1) return 0;  // nothing readable there to share with
  const uint16_t error = claimSharing(fd, Access::read, Sharing::denyNone);
  close(fd);
  return error;
}

// The first step of a commit, for one replacement: its text on the disk and, for a
// renamed one, a name to rename. Nothing anyone reads has changed yet.
uint16_t makeReady(OpenFile& file) {
  if (file.firstWriteError != 0) return file.firstWriteError;
  if (file.inPlace) return reserveInPlace(file);
  if (!file.replacement) return 0;
  if (const uint16_t error = syncFile(file.fd); error != 0) return error;
  return file.temporaryPath.empty() ? nameUnnamedFile(file) : 0;
}

// The second step: the new text takes the file's place.
uint16_t putInPlace(OpenFile& file) {
  if (file.inPlace) return writeInPlace(file);
  if (!file.replacement) return 0;
  carryLocksOver(file);
  if (rename(file.temporaryPath.c_str(), file.hostPath.c_str()) != 0) return errorFromErrno(errno, errorWriteFault);
  file.temporaryPath.clear();  // it is the file now: nothing to drop
  return 0;
}

uint16_t releaseAll(const std::vector<OpenFile*>& files, uint16_t error) {
  for (OpenFile* file : files) {
    if (!releaseSlot(*file) && error == 0) error = errorFromErrno(errno, errorWriteFault);
  }
  return error;
}

}  // namespace

uint16_t syncFile(int fd) {
  while (fsync(fd) != 0) {
    if (errno == EINVAL || errno == EROFS) return 0;  // nothing to sync on this file
    if (errno != EINTR) return errorFromErrno(errno, errorWriteFault);
    callStep();
  }
  return 0;
}

// The path a chain of symbolic links ends at (the path itself when it is no link, or
// when it does not exist): the file a replacement puts itself in place of.
uint16_t followLinks(std::string& path) {
  for (int hop = 0; hop < linkHopLimit; ++hop) {
    char target[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
    if (length == -1) return errno == EINVAL || errno == ENOENT ? 0 : errorFromErrno(errno);
    target[length] = '\0';
    path = target[0] == '/' ? std::string(target) : directoryOf(path) + "/" + target;
  }
  return errorPathNotFound;
}

}  // namespace dos

namespace platform {

using namespace dos;

uint16_t dosCreateReplacement(std::string_view name, int16_t& handle) {
  callStep();
  handle = -1;
  const int16_t newHandle = freeHandle();
  if (newHandle == -1) return errorTooManyOpenFiles;
  std::string target;
  if (const uint16_t error = resolveForCreate(name, target); error != 0) return error;
  if (const uint16_t error = followLinks(target); error != 0) return error;
  struct stat old {};
  const bool exists = stat(target.c_str(), &old) == 0;
  if (exists && (!S_ISREG(old.st_mode) || isReadOnly(old.st_mode))) return errorAccessDenied;
  if (exists) {
    if (const uint16_t error = replacementAllowedBy(target); error != 0) return error;
  }
  removeStaleTemporaries(target);
  std::string temporaryPath;
  // A file with other hard links cannot be replaced without cutting them off (they
  // would keep the old text for ever): it is written in place.
  const bool hardLinked = exists && old.st_nlink > 1;
  int fd = hardLinked ? -1 : newFileBeside(target, temporaryPath);
  bool inPlace = false;
  if (hardLinked || (fd == -1 && directoryTakesNoNewFile(errno))) {
    if (!exists) return errorAccessDenied;  // no new file, and no old one to write over
    uint16_t error = 0;
    fd = openInPlace(name, target, error);
    if (fd == -1) return error;
    inPlace = true;
  } else if (fd == -1) {
    return errorFromErrno(errno);
  } else if (exists) {
    copyPermissions(fd, old);
  }
  takeHandle(newHandle, fd, Access::readWrite, Sharing::compatibility, target, name);
  OpenFile& file = slotOf(newHandle);
  file.replacement = !inPlace;
  file.inPlace = inPlace;
  file.temporaryPath = temporaryPath;
  handle = newHandle;
  return 0;
}

uint16_t dosCommitReplacement(int16_t handle) { return dosCommitReplacements(std::span<const int16_t>(&handle, 1)); }

uint16_t dosCommitReplacements(std::span<const int16_t> handles) {
  callStep();
  std::vector<OpenFile*> files;
  uint16_t error = 0;
  for (const int16_t handle : handles) {
    OpenFile* file = fileOf(handle);
    if (file == nullptr) {
      error = errorInvalidHandle;
    } else {
      files.push_back(file);
    }
  }
  for (OpenFile* file : files) {
    if (error == 0) error = makeReady(*file);
  }
  // Dropped, every one: the old files stay as they were.
  if (error != 0) return releaseAll(files, error);
  std::set<std::string> directories;
  for (OpenFile* file : files) {
    if (const uint16_t putError = putInPlace(*file); putError != 0 && error == 0) error = putError;
    if (file->replacement) directories.insert(directoryOf(file->hostPath));
  }
  for (const std::string& directory : directories) syncDirectory(directory);
  return releaseAll(files, error);
}

bool dosNameReplaced(int16_t handle) {
  callStep();
  const OpenFile* file = fileOf(handle);
  if (file == nullptr) return false;
  struct stat opened {};
  struct stat named {};
  if (fstat(file->fd, &opened) != 0) return false;
  if (stat(file->hostPath.c_str(), &named) != 0) return true;
  return !sameFile(opened, named);
}

std::string dosInPlaceReason(std::string_view name) {
  callStep();
  std::string target;
  if (resolveForCreate(name, target) != 0 || followLinks(target) != 0) return {};
  return inPlaceReasonFor(target);
}

}  // namespace platform
