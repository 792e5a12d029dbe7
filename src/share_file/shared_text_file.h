// Text files opened with DOS sharing modes, so that the host BBS and the door's
// copies on other lines can have them open at the same time. Each record carries
// its own 128-byte buffer.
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

// Status of the last file operation, 0 for success; reading it clears it. While a
// status is pending, further reads and writes on any file do nothing. Opens and
// closes still act (a close still writes out what is buffered) and leave a status
// of their own only when they fail: 0 or a DOS error, or 102 not assigned, 103 not
// open, 104 not open for reading, 105 not open for writing. A failed DOS read,
// write or close under the driver reports its DOS error.
uint16_t ioResult();

void assignShared(SharedTextFile& file, const CountedString& name);
void openRead(SharedTextFile& file);
void openCreate(SharedTextFile& file);
bool atEnd(SharedTextFile& file);
CountedString readLine(SharedTextFile& file, std::size_t capacity = countedCapacity);
void writeString(SharedTextFile& file, const CountedString& text);
void writeNumber(SharedTextFile& file, int32_t value);
void writeLineEnd(SharedTextFile& file);
void closeShared(SharedTextFile& file);

// Resets the driver's program-wide state (fileOpenMode, the pending status) for a new run.
void resetSharedFiles();
