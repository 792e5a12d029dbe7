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
//
// Nothing is written without the lock. A door that cannot have the lock, the list or
// the bulletins within a bound (another program holds them) enters no one and
// congratulates no one: the sysop gets a line with the winner instead.
#include "game/top_ten_winner.h"

#include <string>
#include <string_view>

#include "common/parse_number.h"
#include "door_io/colour_writer.h"
#include "door_io/dual_output.h"
#include "door_state/caller_record.h"
#include "door_state/run_state.h"
#include "game/bulletins.h"
#include "game/sysop_line.h"
#include "game/top_ten.h"
#include "platform/platform.h"
#include "share_file/busy_wait.h"
#include "share_file/io_checks.h"
#include "share_file/shared_text_file.h"

namespace {

// One byte far beyond any top-ten data: locking it locks nothing anyone reads.
constexpr uint32_t lockOffset = 0x7FFFFF00;
constexpr uint32_t lockLength = 1;
// Read access, deny none: the handle only holds the lock and must not stand in the way
// of anyone's reads, a board's deny-write reader included (a read-only handle still
// locks a region exclusively).
constexpr uint8_t lockOpenMode = platform::dosMode::readOnly | platform::dosMode::denyNone;

int16_t lockHandle = -1;
bool lockHeld = false;

std::string_view plainFileName() { return std::string_view(topTenFile.name.data()); }

void releaseTopTenLock() {
  if (lockHandle == -1) return;
  if (lockHeld) platform::dosLockRegion(lockHandle, lockOffset, lockLength, /*lock=*/false);
  platform::dosClose(lockHandle);
  lockHandle = -1;
  lockHeld = false;
}

// A handle on the file the plain file's name leads to, made empty when it is missing
// (and only then). 0 or the error that leaves the door without one.
uint16_t openLockHandle(const BusyDeadline& deadline) {
  for (int tries = 0;; ++tries) {
    int16_t handle = -1;
    uint16_t error = retryWhileBusy(deadline, [&handle] { return platform::dosOpen(plainFileName(), lockOpenMode, handle); });
    if (error == platform::dosFileNotFound) error = platform::dosCreateNew(plainFileName(), 0, handle);
    // Made by another copy meanwhile: opened as it is.
    if (error == platform::dosFileExists && tries == 0) continue;
    if (error == 0) lockHandle = handle;
    return error;
  }
}

// Locks the file the plain file's name leads to, waiting for another door's update
// until the deadline. 0, or the error that leaves the door without the lock (a busy
// error when the deadline passed).
uint16_t takeTopTenLock(const BusyDeadline& deadline) {
  for (;;) {
    if (const uint16_t error = openLockHandle(deadline); error != 0) return error;
    const uint16_t error = retryWhileBusy(
        deadline, [] { return platform::dosLockRegion(lockHandle, lockOffset, lockLength, /*lock=*/true); });
    lockHeld = error == 0;
    if (!lockHeld) {
      releaseTopTenLock();
      return error;
    }
    if (!platform::dosNameReplaced(lockHandle)) return 0;
    releaseTopTenLock();  // the lock of a file that has lost its name guards nothing
    if (busyWaitOver(deadline)) return platform::dosLockViolation;
  }
}

std::string lostBecause(uint16_t error) {
  if (isBusyError(error)) {
    return "another program kept the list busy for " + decimalText(busyWaitSeconds) + " seconds";
  }
  return "DOS error " + decimalText(error) + " on " + std::string(plainFileName());
}

// A winner the list could not take is not lost without a word: the sysop gets the
// name, the percentage, the date and the line to put in by hand.
void tellSysopOfLostWinner(const TopTenEntry& entry, uint16_t error) {
  tellSysop("top ten: " + std::string(callerRecord.name.view()) + ", " + decimalText(entry.score) + "% on " +
            std::string(formatDate().view()) + ", was not entered (" + lostBecause(error) + "); the line for " + std::string(plainFileName()) +
            ": \"" + std::string(entry.line.view()) + "\"");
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
// written. Nothing is written without the lock. No output to the caller happens here,
// so nothing can end the run while the lock is held except a fatal file error or an
// end signal (and ending the program closes the handle, which lets the lock go, and
// drops a replacement not yet in place).
bool updateTopTenFiles(int16_t percentage) {
  const TopTenEntry entry{buildEntryLine(percentage, callerRecord.name, formatDate()),
                          static_cast<uint8_t>(percentage)};
  const BusyDeadline deadline = startBusyWait();
  if (const uint16_t error = takeTopTenLock(deadline); error != 0) {
    tellSysopOfLostWinner(entry, error);
    return false;
  }
  // From the default entries, as at start-up: a list the sysop has emptied or cut
  // short since then must not get the old entries back.
  resetTopTenList();
  if (!readTopTenFile(deadline)) {
    // A list this door cannot read now is not rewritten from the defaults.
    releaseTopTenLock();
    tellSysopOfLostWinner(entry, platform::dosSharingViolation);
    return false;
  }
  // Pushed out by better winners of other doors since the start: no loss.
  if (!putInTopTen(entry)) {
    releaseTopTenLock();
    return false;
  }
  const BulletinWrite written = writeTopTenFilesOrError(deadline);
  releaseTopTenLock();
  if (!written.plainWritten) tellSysopOfLostWinner(entry, written.failure);
  haltOnError(written.fatalError);
  // The caller is congratulated only when the list with the caller in it is the file.
  if (written.plainWritten) runState.topTenPlace = topTenPlaceOf(entry);
  return written.plainWritten;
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
