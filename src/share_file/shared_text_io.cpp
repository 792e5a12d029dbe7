// Reading lines from and writing text to a SharedTextFile through its 128-byte
// buffer. The text-line rules: a line ends at CR, an LF right after that CR belongs
// to the line end and an LF anywhere else is data; a Ctrl-Z byte or the physical end
// ends the file, and reading past it gives empty lines without an error.
#include "share_file/shared_text_io.h"

#include <string_view>

#include "common/parse_number.h"
#include "share_file/shared_text_file.h"
#include "share_file/shared_text_status.h"

namespace {

constexpr char carriageReturn = 13;
constexpr char lineFeed = 10;
constexpr char endOfFile = 26;  // Ctrl-Z

// The next byte without taking it: the buffered one, else a refill; Ctrl-Z when the
// refill yields nothing. False when the refill failed (its status is reported).
bool peekByte(SharedTextFile& file, char& next) {
  if (file.bufferPos >= file.bufferEnd) {
    const uint16_t error = file.transferSlot(file);
    if (error != 0) {
      reportSharedStatus(error);
      return false;
    }
  }
  next = file.bufferPos < file.bufferEnd ? file.bufferReference[file.bufferPos] : endOfFile;
  return true;
}

// Only a byte that stands in the buffer is taken; the end is never consumed.
void takeByte(SharedTextFile& file) { ++file.bufferPos; }

// Skips to just after the next CR and an LF right behind it; stops at the end.
void skipRestOfLine(SharedTextFile& file) {
  char next = 0;
  while (peekByte(file, next) && next != endOfFile) {
    takeByte(file);
    if (next == carriageReturn) {
      if (peekByte(file, next) && next == lineFeed) takeByte(file);
      return;
    }
  }
}

// A read or write goes ahead only while no status is pending and the file is open
// the right way; a file open otherwise leaves `wrongMode` as its status.
bool readyFor(SharedTextFile& file, SharedFileMode mode, uint16_t wrongMode) {
  if (sharedStatusPending()) return false;
  if (file.mode != mode) {
    reportSharedStatus(wrongMode);
    return false;
  }
  return true;
}

bool readyForReading(SharedTextFile& file) {
  return readyFor(file, SharedFileMode::reading, sharedFileNotForReading);
}

bool readyForWriting(SharedTextFile& file) {
  if (file.mode == SharedFileMode::replacing) return readyFor(file, SharedFileMode::replacing, sharedFileNotForWriting);
  return readyFor(file, SharedFileMode::writing, sharedFileNotForWriting);
}

// Appends bytes to the buffer, writing it out each time it is full. A failed
// write-out reports its error and drops the rest of the text.
void writeBytes(SharedTextFile& file, std::string_view bytes) {
  if (!readyForWriting(file)) return;
  for (const char byte : bytes) {
    file.bufferReference[file.bufferPos++] = byte;
    if (file.bufferPos >= file.bufferSize) {
      const uint16_t error = file.transferSlot(file);
      if (error != 0) {
        reportSharedStatus(error);
        break;
      }
    }
  }
  file.flushSlot(file);
}

}  // namespace

bool atEnd(SharedTextFile& file) {
  if (!readyForReading(file)) return false;
  char next = 0;
  const bool atEndOfFile = peekByte(file, next) && next == endOfFile;
  file.flushSlot(file);
  return atEndOfFile;
}

CountedString readLine(SharedTextFile& file, std::size_t capacity) {
  CountedString line;
  if (!readyForReading(file)) return line;
  if (capacity > countedCapacity) capacity = countedCapacity;
  char next = 0;
  bool readable = true;
  while (line.length < capacity) {
    readable = peekByte(file, next);
    if (!readable || next == carriageReturn || next == endOfFile) break;
    line.append(next);
    takeByte(file);
  }
  if (readable) skipRestOfLine(file);
  file.flushSlot(file);
  return line;
}

void writeString(SharedTextFile& file, const CountedString& text) { writeBytes(file, text.view()); }

void writeNumber(SharedTextFile& file, int32_t value) { writeBytes(file, decimalText(value)); }

void writeLineEnd(SharedTextFile& file) { writeBytes(file, "\r\n"); }
