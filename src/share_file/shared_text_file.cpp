// The share-aware text file driver: naming, opening, closing, the share-mode selection
// and the driver's own slots. Reading and writing are in shared_text_io.cpp.
#include "share_file/shared_text_file.h"

#include <algorithm>

#include "platform/platform.h"
#include "share_file/shared_text_status.h"

uint8_t fileOpenMode = defaultOpenMode;

namespace {

constexpr uint8_t shareModeQuestionFile = 0;
constexpr uint8_t shareModeDefault = 2;
constexpr uint8_t shareModeReading = 3;

namespace dosMode = platform::dosMode;
constexpr uint8_t readDenyWrite = dosMode::readOnly | dosMode::denyWrite;
constexpr uint8_t readDenyNone = dosMode::readOnly | dosMode::denyNone;

// DOS 3.0 brought the sharing bits of function 3Dh; earlier versions know only the
// access bits.
bool dosHasSharing() { return platform::dosVersion().major >= 3; }

uint16_t driverRefill(SharedTextFile& file) {
  uint16_t got = 0;
  const uint16_t error = platform::dosRead(file.handle, file.bufferReference, file.bufferSize, got);
  // NOTE: a failed read leaves nothing in the buffer and reports its DOS error;
  // taking it as the end of the file would hide a damaged file as a short one.
  file.bufferEnd = error == 0 ? got : 0;
  file.bufferPos = 0;
  return error;
}

uint16_t driverWriteOut(SharedTextFile& file) {
  const uint16_t count = file.bufferPos;
  uint16_t error = 0;
  if (count > 0) {
    uint16_t put = 0;
    error = platform::dosWrite(file.handle, file.bufferReference, count, put);
    // A short write without an error is a full disk as DOS reports it.
    if (error == 0 && put < count) error = sharedFileDiskFull;
  }
  file.bufferPos = 0;
  file.bufferEnd = 0;
  return error;
}

uint16_t driverFlush(SharedTextFile&) { return 0; }

// After the handle is given up, whether or not that went well.
void forgetHandle(SharedTextFile& file) {
  file.handle = -1;
  file.bufferPos = 0;
  file.bufferEnd = 0;
  selectShareMode(shareModeDefault);
}

uint16_t driverClose(SharedTextFile& file) {
  const uint16_t error = platform::dosClose(file.handle);
  forgetHandle(file);
  return error;
}

uint16_t driverCommit(SharedTextFile& file) {
  const uint16_t error = platform::dosCommitReplacement(file.handle);
  forgetHandle(file);
  return error;
}

uint16_t driverOpen(SharedTextFile& file) {
  file.closeSlot = driverClose;
  file.flushSlot = driverFlush;
  std::string_view name(file.name.data());
  uint16_t error = 0;
  if (file.mode == SharedFileMode::reading) {
    selectShareMode(shareModeReading);
    error = platform::dosOpen(name, fileOpenMode, file.handle);
    file.transferSlot = driverRefill;
  } else if (file.mode == SharedFileMode::replacing) {
    error = platform::dosCreateReplacement(name, file.handle);
    file.transferSlot = driverWriteOut;
    file.closeSlot = driverCommit;
  } else {
    // Function 3Ch takes no sharing byte: the new file is open in compatibility mode.
    error = platform::dosCreate(name, 0, file.handle);
    file.transferSlot = driverWriteOut;
  }
  file.bufferPos = 0;
  file.bufferEnd = 0;
  if (error != 0) file.handle = -1;
  selectShareMode(shareModeDefault);
  return error;
}

bool isWritable(const SharedTextFile& file) {
  return file.mode == SharedFileMode::writing || file.mode == SharedFileMode::replacing;
}

bool isOpen(const SharedTextFile& file) { return file.mode == SharedFileMode::reading || isWritable(file); }

// Closes an open file; the first failure of the write-out or the close is reported.
void closeOpenFile(SharedTextFile& file) {
  uint16_t error = 0;
  if (isWritable(file)) error = file.transferSlot(file);
  // A replacement whose last text could not be written is dropped, never put in place.
  if (error != 0 && file.mode == SharedFileMode::replacing) file.closeSlot = driverClose;
  const uint16_t closeError = file.closeSlot(file);
  if (error == 0) error = closeError;
  file.mode = SharedFileMode::closed;
  reportSharedStatus(error);
}

void openShared(SharedTextFile& file, SharedFileMode mode) {
  if (isOpen(file)) closeOpenFile(file);
  if (file.mode != SharedFileMode::closed) {
    reportSharedStatus(sharedFileNotAssigned);
    return;
  }
  file.mode = mode;
  file.bufferPos = 0;
  file.bufferEnd = 0;
  const uint16_t error = file.openSlot(file);
  if (error != 0) file.mode = SharedFileMode::closed;
  reportSharedStatus(error);
}

}  // namespace

void selectShareMode(uint8_t code) {
  const bool sharing = dosHasSharing();
  switch (code) {
    case shareModeQuestionFile: fileOpenMode = sharing ? readDenyWrite : dosMode::readOnly; break;
    case shareModeDefault: fileOpenMode = defaultOpenMode; break;
    case shareModeReading: fileOpenMode = sharing ? readDenyNone : dosMode::readOnly; break;
    default: break;  // the door uses no other code
  }
}

void assignShared(SharedTextFile& file, const CountedString& name) {
  file.handle = -1;
  file.mode = SharedFileMode::closed;
  file.bufferSize = 128;
  file.bufferPos = 0;
  file.bufferEnd = 0;
  file.bufferReference = file.buffer.data();
  file.openSlot = driverOpen;
  // NOTE: a name longer than the field's 64 characters is cut at 64; a zero byte in
  // the name ends it, as it would for DOS.
  const std::size_t kept = std::min<std::size_t>(name.length, file.name.size() - 1);
  file.name.fill('\0');
  std::copy_n(name.text.data(), kept, file.name.data());
}

void openRead(SharedTextFile& file) { openShared(file, SharedFileMode::reading); }

void openCreate(SharedTextFile& file) { openShared(file, SharedFileMode::writing); }

void openReplace(SharedTextFile& file) { openShared(file, SharedFileMode::replacing); }

void abandonShared(SharedTextFile& file) {
  if (!isWritable(file)) return;
  file.bufferPos = 0;
  driverClose(file);
  file.mode = SharedFileMode::closed;
}

void closeShared(SharedTextFile& file) {
  if (!isOpen(file)) {
    reportSharedStatus(sharedFileNotOpen);
    return;
  }
  closeOpenFile(file);
}

void resetSharedFiles() {
  fileOpenMode = defaultOpenMode;
  ioResult();  // a status the last run left pending is dropped
}
