// DOS sharing modes and region locks among cooperating processes, kept with Linux
// open-file-description locks. Every DOS open is its own open file description, so
// the rules hold between two opens of one process as between two processes.
//
// Sharing: each open takes shared locks on single bytes of a reserved area near
// offset 2^62, far beyond any data, that announce what it does (reads, writes) and
// what it denies (reading, writing); it then looks for locks of other opens that
// conflict with it. Announcing before looking means that of two opens racing each
// other at least one sees the other; at worst both are refused.
//
// The rules, as SHARE applies them between programs:
// - an open that reads conflicts with one that denies reading, and the reverse;
// - an open that writes conflicts with one that denies writing, and the reverse;
// - a compatibility-mode open (the mode of function 3Ch, and of 3Dh with sharing
//   bits 0) goes with other compatibility opens and with deny-none opens, and
//   conflicts with every open that denies something (deny all, write or read).
// NOTE: deny none is not treated as a denial: a reader that lets everyone in (the
// door's text files, a handle held only for a region lock) must not stop a rewrite.
//
// Region locks (function 5Ch) are exclusive locks on the data bytes themselves,
// [offset, offset + length), below 2^33 and so apart from the sharing area. A host
// write lock needs a descriptor open for writing, which a DOS read-only handle has
// not; such a handle takes a shared lock and then checks that no other open holds
// any lock on the region, so two read-only handles racing may both be refused (33)
// and try again. A region of length 0 holds nothing: locking and unlocking it succeed.
#pragma once

#include <array>
#include <cstdint>

#include "platform/platform.h"

namespace dos {

// The two fields of function 3Dh's access-and-sharing byte (platform::dosMode), each
// as the value of its own bits.
enum class Access : uint8_t {
  read = platform::dosMode::readOnly,
  write = platform::dosMode::writeOnly,
  readWrite = platform::dosMode::readWrite
};
constexpr uint8_t sharingField(uint8_t mode) {
  return static_cast<uint8_t>((mode & platform::dosMode::sharingBits) >> platform::dosMode::sharingShift);
}
enum class Sharing : uint8_t {
  compatibility = sharingField(platform::dosMode::compatibility),
  denyAll = sharingField(platform::dosMode::denyAll),
  denyWrite = sharingField(platform::dosMode::denyWrite),
  denyRead = sharingField(platform::dosMode::denyRead),
  denyNone = sharingField(platform::dosMode::denyNone)
};

// Announces an open on the host descriptor `fd` and checks it against the other
// opens of the file: 0, or 32 (sharing violation; the descriptor must then be
// closed, which takes the announcement back). A file system that keeps no locks
// (some devices and network file systems) is shared without checks.
uint16_t claimSharing(int fd, Access access, Sharing sharing);

// The regions one handle holds: an unlock must name a region exactly as locked.
struct LockedRegion {
  uint32_t offset = 0;
  uint32_t length = 0;
};
struct RegionTable {
  std::array<LockedRegion, 8> regions{};
  uint8_t count = 0;
};

// 0; 33 when the region overlaps one held by this or another handle, or (unlock)
// when it is not held; 36 when the handle holds as many regions as it can.
uint16_t lockRegion(int fd, RegionTable& table, uint32_t offset, uint32_t length);
uint16_t unlockRegion(int fd, RegionTable& table, uint32_t offset, uint32_t length);

// An exclusive lock on a region of `fd`'s file without the table's checks, and its
// release: how a replacement holds a region from before it takes a file's name.
// 0, or 33 when another open holds it.
uint16_t holdRegionOn(int fd, uint32_t offset, uint32_t length);
void releaseRegionOn(int fd, uint32_t offset, uint32_t length);

}  // namespace dos
