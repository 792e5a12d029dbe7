// The door's checks after an input/output operation: the fatal ones, which report the
// error on the local screen and end the program with its number as exit code, and the
// closes, whose errors are ignored. They sit at the bottom of the door, beside the
// file status they mostly read, so that every layer above uses the same road.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/counted_string.h"
#include "share_file/shared_text_file.h"

// A fatal input/output error: a one-line report on the local screen naming the
// error, then the program ends with the error's number as exit code.
[[noreturn]] void fatalIoError(uint16_t error);
// fatalIoError unless `error` is 0.
void haltOnError(uint16_t error);
// Takes the pending file status (ioResult) and halts on a failure.
void haltOnFileError();
// The next line of a file that did open; a line that cannot be read is fatal.
CountedString readLineOrHalt(SharedTextFile& file, std::size_t capacity = countedCapacity);
// Windowed output to the local console; a failed write is fatal.
void consoleWriteOrHalt(std::string_view text);
// Closes the file and drops the status it leaves: closes ignore their errors.
void closeIgnoringError(SharedTextFile& file);
