// Text files opened with DOS sharing modes, so that the host BBS and the door's
// copies on other lines can have them open at the same time. Each record carries
// its own 128-byte buffer. This unit names, opens and closes them; reading and
// writing are shared_text_io's, the status every operation leaves shared_text_status's.
#pragma once

#include <array>
#include <cstdint>

#include "common/counted_string.h"
#include "platform/platform.h"

// The access-and-sharing byte for the next open of an existing file; the default at
// start and after every open and close of this driver.
extern uint8_t fileOpenMode;
// Read/write in compatibility mode.
inline constexpr uint8_t defaultOpenMode = platform::dosMode::readWrite | platform::dosMode::compatibility;

// 0: the question file (read, deny write); 2: the default (read/write,
// compatibility); 3: text files opened for reading (read, deny none).
void selectShareMode(uint8_t code);

struct SharedTextFile;
using SharedFileSlot = uint16_t (*)(SharedTextFile& file);

// replacing: open for writing, the text put in place of the old file whole at the close.
enum class SharedFileMode : uint8_t { unassigned, closed, reading, writing, replacing };

struct SharedTextFile {
  int16_t handle = -1;
  SharedFileMode mode = SharedFileMode::unassigned;
  uint16_t bufferSize = 128;
  uint16_t bufferPos = 0;
  uint16_t bufferEnd = 0;
  char* bufferReference = nullptr;
  SharedFileSlot openSlot = nullptr;
  SharedFileSlot transferSlot = nullptr;
  SharedFileSlot flushSlot = nullptr;
  SharedFileSlot closeSlot = nullptr;
  std::array<char, 65> name{};  // zero-terminated; a longer name is cut at 64 characters
  std::array<char, 128> buffer{};
};

void assignShared(SharedTextFile& file, const CountedString& name);
void openRead(SharedTextFile& file);
void openCreate(SharedTextFile& file);
void closeShared(SharedTextFile& file);
// Opens a replacement of the file, for writing: the file stays as it is (and is read
// as it is) until closeShared puts the new text in its place in one step, and only
// when every write went through; a failed write makes the close drop the new text and
// report the error. A directory that takes no new file has the file created over as
// openCreate does.
void openReplace(SharedTextFile& file);
// Closes a file open for writing or replacing without writing out what is buffered:
// a replacement is dropped and the old file stays as it was. Reports nothing.
void abandonShared(SharedTextFile& file);

// Resets the driver's program-wide state (fileOpenMode, the pending status) for a new run.
void resetSharedFiles();
