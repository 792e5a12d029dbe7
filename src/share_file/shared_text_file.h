// Text files opened with DOS sharing modes, so that the host BBS and the door's
// copies on other lines can have them open at the same time. Each record carries
// its own 128-byte buffer. This unit names, opens and closes them; reading and
// writing are shared_text_io's, the status every operation leaves shared_text_status's.
#pragma once

#include <array>
#include <cstdint>

#include "common/counted_string.h"

// The access-and-sharing byte for the next open of an existing file; 2 at start and
// after every open and close of this driver.
extern uint8_t fileOpenMode;

// 0: the question file (read, deny write); 2: the default (read/write,
// compatibility); 3: text files opened for reading (read, deny none).
void selectShareMode(uint8_t code);

struct SharedTextFile;
using SharedFileSlot = uint16_t (*)(SharedTextFile& file);

enum class SharedFileMode : uint8_t { unassigned, closed, reading, writing };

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

// Resets the driver's program-wide state (fileOpenMode, the pending status) for a new run.
void resetSharedFiles();
