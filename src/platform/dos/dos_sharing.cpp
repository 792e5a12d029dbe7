#include "platform/dos/dos_sharing.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/dos/dos_errors.h"

namespace dos {
namespace {

// The announcement bytes, one each, from offset 2^62 on (the build asks for a 64-bit
// off_t on 32-bit machines too).
static_assert(sizeof(off_t) == 8);
constexpr off_t sharingArea = off_t{1} << 62;
enum Flag : uint8_t {
  flagReads,
  flagWrites,
  flagDeniesRead,
  flagDeniesWrite,
  flagCompatibility,
  flagDenies,  // deny all, deny write or deny read
  flagCount
};
constexpr uint8_t bit(Flag flag) { return static_cast<uint8_t>(1u << flag); }

struct Claim {
  uint8_t announces = 0;
  uint8_t conflictsWith = 0;
};

Claim claimFor(Access access, Sharing sharing) {
  const bool reads = access != Access::write;
  const bool writes = access != Access::read;
  const bool deniesRead = sharing == Sharing::denyAll || sharing == Sharing::denyRead;
  const bool deniesWrite = sharing == Sharing::denyAll || sharing == Sharing::denyWrite;
  const bool compatibility = sharing == Sharing::compatibility;
  const bool denies = deniesRead || deniesWrite;
  Claim claim;
  // Every conflict is a pair of flags, each side looking for the other's: this is
  // what makes announcing first and looking second safe against a race.
  const auto add = [&claim](bool applies, Flag announced, Flag conflicting) {
    if (!applies) return;
    claim.announces |= bit(announced);
    claim.conflictsWith |= bit(conflicting);
  };
  add(reads, flagReads, flagDeniesRead);
  add(writes, flagWrites, flagDeniesWrite);
  add(deniesRead, flagDeniesRead, flagReads);
  add(deniesWrite, flagDeniesWrite, flagWrites);
  add(compatibility, flagCompatibility, flagDenies);
  add(denies, flagDenies, flagCompatibility);
  return claim;
}

// 0 or the errno of a failed F_OFD_SETLK (EAGAIN: another open holds the range).
int setLock(int fd, short type, off_t start, off_t length) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  return fcntl(fd, F_OFD_SETLK, &lock) == 0 ? 0 : errno;
}

// True when an open other than this descriptor's holds any lock in the range.
bool lockedElsewhere(int fd, off_t start, off_t length) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  if (fcntl(fd, F_OFD_GETLK, &lock) != 0) return false;
  return lock.l_type != F_UNLCK;
}

bool heldElsewhere(int hostError) { return hostError == EAGAIN || hostError == EACCES; }

// Some devices and network file systems keep no locks at all.
bool locksUnsupported(int hostError) {
  return hostError == ENOLCK || hostError == EINVAL || hostError == EOPNOTSUPP;
}

bool overlaps(const LockedRegion& region, uint64_t start, uint64_t end) {
  const uint64_t regionEnd = uint64_t{region.offset} + region.length;
  return start < regionEnd && region.offset < end;
}

bool openForWriting(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags != -1 && (flags & O_ACCMODE) != O_RDONLY;
}

}  // namespace

uint16_t claimSharing(int fd, Access access, Sharing sharing) {
  const Claim claim = claimFor(access, sharing);
  for (uint8_t flag = 0; flag < flagCount; ++flag) {
    if ((claim.announces & bit(static_cast<Flag>(flag))) == 0) continue;
    const int error = setLock(fd, F_RDLCK, sharingArea + flag, 1);
    // Another program's write lock over the area (a whole-file lock) denies all.
    if (heldElsewhere(error)) return errorSharingViolation;
    if (locksUnsupported(error)) return 0;  // nothing to share by on this file system
    if (error != 0) return errorFromErrno(error);
  }
  for (uint8_t flag = 0; flag < flagCount; ++flag) {
    if ((claim.conflictsWith & bit(static_cast<Flag>(flag))) == 0) continue;
    if (lockedElsewhere(fd, sharingArea + flag, 1)) return errorSharingViolation;
  }
  return 0;
}

uint16_t lockRegion(int fd, RegionTable& table, uint32_t offset, uint32_t length) {
  if (length == 0) return 0;
  const uint64_t end = uint64_t{offset} + length;
  for (uint8_t i = 0; i < table.count; ++i) {
    if (overlaps(table.regions[i], offset, end)) return errorLockViolation;
  }
  if (table.count == table.regions.size()) return errorSharingBufferExceeded;
  const off_t start = static_cast<off_t>(offset);
  const off_t size = static_cast<off_t>(length);
  if (openForWriting(fd)) {
    const int error = setLock(fd, F_WRLCK, start, size);
    if (heldElsewhere(error)) return errorLockViolation;
    if (error != 0) return errorFromErrno(error);
  } else {
    const int error = setLock(fd, F_RDLCK, start, size);
    if (heldElsewhere(error)) return errorLockViolation;
    if (error != 0) return errorFromErrno(error);
    if (lockedElsewhere(fd, start, size)) {
      setLock(fd, F_UNLCK, start, size);
      return errorLockViolation;
    }
  }
  table.regions[table.count++] = LockedRegion{offset, length};
  return 0;
}

uint16_t unlockRegion(int fd, RegionTable& table, uint32_t offset, uint32_t length) {
  if (length == 0) return 0;
  for (uint8_t i = 0; i < table.count; ++i) {
    const LockedRegion region = table.regions[i];
    if (region.offset != offset || region.length != length) continue;
    setLock(fd, F_UNLCK, static_cast<off_t>(offset), static_cast<off_t>(length));
    table.regions[i] = table.regions[--table.count];
    return 0;
  }
  return errorLockViolation;
}

uint16_t holdRegionOn(int fd, uint32_t offset, uint32_t length) {
  if (length == 0) return 0;
  const int error = setLock(fd, F_WRLCK, static_cast<off_t>(offset), static_cast<off_t>(length));
  if (heldElsewhere(error)) return errorLockViolation;
  return error == 0 ? 0 : errorFromErrno(error);
}

void releaseRegionOn(int fd, uint32_t offset, uint32_t length) {
  if (length != 0) setLock(fd, F_UNLCK, static_cast<off_t>(offset), static_cast<off_t>(length));
}

}  // namespace dos
