// Reading lines from and writing text to an open SharedTextFile, by the text-line
// rules that shared_text_io.cpp sets out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/counted_string.h"
#include "share_file/shared_text_file.h"

bool atEnd(SharedTextFile& file);
// The next line, cut to `capacity` (the rest of the line is skipped).
CountedString readLine(SharedTextFile& file, std::size_t capacity = countedCapacity);
void writeString(SharedTextFile& file, const CountedString& text);
void writeNumber(SharedTextFile& file, int32_t value);
void writeLineEnd(SharedTextFile& file);
