// A replacement written over the old file, for a file that no new file can replace:
// its directory takes no new entry, or it has other hard links (a new file would cut
// them off and they would keep the old text for ever). Nothing of the old file changes
// until the commit; then the room for the new text is reserved, the text goes over the
// old in one write and the file is cut to its length right after, never emptied first.
// A kill leaves the old text or the new one (but for the instant between the write and
// the cut, when the new text is shorter); a full disk or a size limit leaves the old.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/dos/dos_errors.h"
#include "platform/dos/dos_replace.h"

namespace dos {
namespace {

// The size limit of this process (RLIMIT_FSIZE): a write past it would go short.
bool fitsSizeLimit(std::size_t size) {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
  return size <= limit.rlim_cur;
}

// The whole of `bytes` at offset 0; the count written, -1 with errno set.
ssize_t writeAt(int fd, const char* bytes, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t put = pwrite(fd, bytes + done, count - done, static_cast<off_t>(done));
    if (put == -1 && errno == EINTR) continue;
    if (put <= 0) return done > 0 ? static_cast<ssize_t>(done) : -1;
    done += static_cast<std::size_t>(put);
  }
  return static_cast<ssize_t>(done);
}

std::string oldText(int fd) {
  std::string text;
  char buffer[4096];
  for (off_t at = 0;;) {
    const ssize_t got = pread(fd, buffer, sizeof buffer, at);
    if (got == -1 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    at += got;
  }
  return text;
}

// Whether a new file can be made in `directory`, found out without leaving one there:
// an unnamed file vanishes with its descriptor.
bool takesNewFiles(const std::string& directory, int& hostError) {
  const int probe = open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (probe != -1) {
    close(probe);
    return true;
  }
  hostError = errno;
  if (hostError != EOPNOTSUPP && hostError != EISDIR && hostError != EINVAL) return false;
  if (access(directory.c_str(), W_OK | X_OK) == 0) return true;
  hostError = errno;
  return false;
}

void cutTo(int fd, std::size_t size) {
  if (ftruncate(fd, static_cast<off_t>(size)) != 0) return;  // nothing more to be done
}

}  // namespace

bool directoryTakesNoNewFile(int hostError) {
  return hostError == EACCES || hostError == EPERM || hostError == EROFS;
}

std::string inPlaceReasonFor(const std::string& target) {
  struct stat found {};
  if (stat(target.c_str(), &found) == 0 && S_ISREG(found.st_mode) && found.st_nlink > 1) {
    return "it has " + std::to_string(found.st_nlink) + " hard links, which a new file would cut off";
  }
  const std::string directory = directoryOf(target);
  int hostError = 0;
  if (takesNewFiles(directory, hostError) || !directoryTakesNoNewFile(hostError)) return {};
  return "its directory " + directory + " takes no new files";
}

int openInPlace(std::string_view name, const std::string& target, uint16_t& error) {
  return openHost(name, target, O_RDWR, 0, Access::readWrite, Sharing::compatibility, error);
}

uint16_t reserveInPlace(const OpenFile& file) {
  const std::size_t size = file.inPlaceText.size();
  if (!fitsSizeLimit(size)) return errorDiskFull;
  if (size == 0) return 0;
  if (fallocate(file.fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) return 0;
  // A file system that cannot reserve: the write below may still go short, and is then undone.
  if (errno == EOPNOTSUPP || errno == ENOSYS) return 0;
  return errorFromErrno(errno, errorWriteFault);
}

uint16_t writeInPlace(const OpenFile& file) {
  const std::string& text = file.inPlaceText;
  const std::string old = oldText(file.fd);
  const ssize_t written = writeAt(file.fd, text.data(), text.size());
  if (written != static_cast<ssize_t>(text.size())) {
    const int writeError = written == -1 ? errno : ENOSPC;
    // Undone with the old bytes, which fit where they stood.
    if (written > 0) {
      writeAt(file.fd, old.data(), std::min(old.size(), static_cast<std::size_t>(written)));
      if (static_cast<std::size_t>(written) > old.size()) cutTo(file.fd, old.size());
    }
    return errorFromErrno(writeError, errorWriteFault);
  }
  if (text.size() < old.size() && ftruncate(file.fd, static_cast<off_t>(text.size())) != 0) {
    return errorFromErrno(errno, errorWriteFault);
  }
  return syncFile(file.fd);
}

}  // namespace dos
