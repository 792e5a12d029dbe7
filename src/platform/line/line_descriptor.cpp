#include "platform/line/line_descriptor.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace lines {
namespace {

// A pseudo-terminal master opened again through /proc is a new pseudo-terminal, not
// this one: only its pty number tells it apart from a terminal.
bool isPseudoTerminalMaster(int fd) {
  unsigned int number = 0;
  return ioctl(fd, TIOCGPTN, &number) == 0;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A second open file description of what `fd` names, non-blocking; -1 when there is
// none to be had.
int openOwnCopy(int fd, const struct stat& found, int accessMode) {
  if (isPseudoTerminalMaster(fd)) return -1;
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  const int copy = ::open(path.c_str(), accessMode | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (copy < 0) return -1;
  struct stat opened {};
  if (fstat(copy, &opened) != 0 || !sameFile(opened, found)) {
    ::close(copy);
    return -1;
  }
  return copy;
}

// A key the caller types should go out at once, not wait for more (Nagle).
int takeNoDelay(int fd) {
  int found = 0;
  socklen_t size = sizeof found;
  if (getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &found, &size) != 0) return -1;  // not TCP
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return found;
}

}  // namespace

LineDescriptor takeDescriptor(int fd, int accessMode) {
  LineDescriptor taken;
  taken.fd = taken.found = fd;
  taken.foundFlags = fcntl(fd, F_GETFL);
  struct stat found {};
  if (fstat(fd, &found) != 0) return taken;
  if (S_ISSOCK(found.st_mode)) {
    taken.use = DescriptorUse::socket;
    taken.foundNoDelay = takeNoDelay(fd);
    return taken;
  }
  if (S_ISREG(found.st_mode)) return taken;
  if (S_ISFIFO(found.st_mode) || S_ISCHR(found.st_mode)) {
    const int copy = openOwnCopy(fd, found, accessMode);
    if (copy >= 0) {
      taken.fd = copy;
      taken.use = DescriptorUse::ownCopy;
      return taken;
    }
  }
  if (taken.foundFlags >= 0 && (taken.foundFlags & O_NONBLOCK) == 0) {
    fcntl(fd, F_SETFL, taken.foundFlags | O_NONBLOCK);
    taken.use = DescriptorUse::flagsRestored;
  }
  return taken;
}

void releaseDescriptor(LineDescriptor& descriptor, bool closeFound) {
  if (descriptor.found < 0) return;
  switch (descriptor.use) {
    case DescriptorUse::ownCopy:
      ::close(descriptor.fd);
      break;
    case DescriptorUse::flagsRestored:
      fcntl(descriptor.found, F_SETFL, descriptor.foundFlags);
      break;
    case DescriptorUse::socket:
      if (descriptor.foundNoDelay == 0) {
        const int off = 0;
        setsockopt(descriptor.found, IPPROTO_TCP, TCP_NODELAY, &off, sizeof off);
      }
      break;
    case DescriptorUse::asFound:
      break;
  }
  if (closeFound) ::close(descriptor.found);
  descriptor = LineDescriptor{};
}

}  // namespace lines
