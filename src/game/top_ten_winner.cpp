// The end-of-game check: a caller with a good enough score is put into the list.
//
// Several copies of the door (one per BBS line) share the top-ten files. Between the
// read at start-up and the write at the end another copy may have put in its own
// winner, so the winner is put in against the list as the file holds it now, read
// and rewritten under an exclusive region lock that the other copies wait for.
//
// The files are replaced whole (a new file renamed over the old one), so the file a
// waiting door locked may have lost its name by the time the lock is its own: the
// platform carries the writer's lock over to the new file, and the waiting door, seeing
// its file replaced, lets go and locks the file the name leads to now.
#include "game/top_ten_winner.h"

#include <string_view>

#include "door_io/colour_writer.h"
#include "door_io/dual_output.h"
#include "door_state/call_clock.h"
#include "door_state/caller_record.h"
#include "door_state/run_state.h"
#include "game/bulletins.h"
#include "game/top_ten.h"
#include "platform/platform.h"
#include "share_file/io_checks.h"
#include "share_file/shared_text_file.h"

namespace {

// One byte far beyond any top-ten data: locking it locks nothing anyone reads.
constexpr uint32_t lockOffset = 0x7FFFFF00;
constexpr uint32_t lockLength = 1;
// How long a door waits for another one to finish its update before going on alone.
constexpr int32_t lockWaitSeconds = 30;
// Read access, deny none: the handle only holds the lock and must not stand in the way
// of anyone's reads, a board's deny-write reader included (a read-only handle still
// locks a region exclusively).
constexpr uint8_t lockOpenMode = platform::dosMode::readOnly | platform::dosMode::denyNone;

int16_t lockHandle = -1;
bool lockHeld = false;

std::string_view plainFileName() { return std::string_view(topTenFile.name.data()); }

void releaseTopTenLock();

// Locks the file the plain file's name leads to, waiting up to 30 seconds in all for
// another door's update; after that the update goes on without a lock.
void takeTopTenLock() {
  const int32_t start = secondsOfDay();
  const auto waitedLongEnough = [start] { return secondsSince(start) > lockWaitSeconds; };
  for (;;) {
    int16_t handle = -1;
    uint16_t error = platform::dosOpen(plainFileName(), lockOpenMode, handle);
    if (error == platform::dosFileNotFound) error = platform::dosCreate(plainFileName(), 0, handle);
    if (error != 0) return;  // no lock to be had: the update goes on without one
    lockHandle = handle;
    for (;;) {
      error = platform::dosLockRegion(lockHandle, lockOffset, lockLength, /*lock=*/true);
      if (error != platform::dosLockViolation || waitedLongEnough()) break;
      platform::idle();
    }
    lockHeld = error == 0;
    if (!lockHeld || !platform::dosNameReplaced(lockHandle)) return;
    releaseTopTenLock();  // the lock of a file that has lost its name guards nothing
  }
}

void releaseTopTenLock() {
  if (lockHandle == -1) return;
  if (lockHeld) platform::dosLockRegion(lockHandle, lockOffset, lockLength, /*lock=*/false);
  platform::dosClose(lockHandle);
  lockHandle = -1;
  lockHeld = false;
}

// The place (1-10) the entry took: below every older entry of the same score, so the
// last one of its line.
uint8_t topTenPlaceOf(const TopTenEntry& entry) {
  uint8_t place = 0;
  for (std::size_t i = 0; i < topTenList.size(); ++i) {
    if (topTenList[i].line.view() == entry.line.view()) place = static_cast<uint8_t>(i + 1);
  }
  return place;
}

// Under the lock: the list as the file holds it now, the caller put in, both files
// written. No output to the caller happens here, so nothing can end the run while
// the lock is held except a fatal file error or an end signal (and ending the program
// closes the handle, which lets the lock go, and drops a replacement not yet in place).
bool updateTopTenFiles(int16_t percentage) {
  takeTopTenLock();
  // From the default entries, as at start-up: a list the sysop has emptied or cut
  // short since then must not get the old entries back.
  resetTopTenList();
  if (!readTopTenFile()) {
    // A list this door cannot read (another program keeps it to itself) is not
    // rewritten from the defaults.
    releaseTopTenLock();
    return false;
  }
  const TopTenEntry entry{buildEntryLine(percentage, callerRecord.name, formatDate()),
                          static_cast<uint8_t>(percentage)};
  const bool entered = putInTopTen(entry);
  uint16_t error = 0;
  bool plainWritten = false;
  if (entered) error = writeTopTenFilesOrError(plainWritten);
  releaseTopTenLock();
  haltOnError(error);
  // The caller is congratulated only when the list with the caller in it is the file.
  if (entered && plainWritten) runState.topTenPlace = topTenPlaceOf(entry);
  return entered && plainWritten;
}

}  // namespace

bool putInTopTen(const TopTenEntry& entry) {
  sortTopTenList();
  TopTenEntry& lowest = topTenList.back();
  if (entry.score <= lowest.score) return false;
  lowest = entry;
  sortTopTenList();
  return true;
}

void checkTopTenWinner() {
  // An abort key with the last answer must not hide the winner's lines and the list.
  resumeOutput();
  const int16_t percentage = percentageRight(runState.rightCount, runState.wrongCount);
  if (!qualifiesForTopTen(percentage) || !updateTopTenFiles(percentage)) {
    showTopTenList(/*afterUpdate=*/false);
    return;
  }
  writeColourLine("CONGRATULATIONS... You have entered the TOP TEN WINNERS!", colour::blue, blinkOn);
  showTopTenList(/*afterUpdate=*/true);
}

void resetTopTenLock() {
  // A handle left from an earlier run was closed when that run ended.
  lockHandle = -1;
  lockHeld = false;
}
