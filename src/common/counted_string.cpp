/*
 * Adds to and trims length-prefixed text; the constructor and joined() leave the cutting to
 * append, which silently drops what does not fit.
 */
#include "common/counted_string.h"

#include <algorithm>

CountedString::CountedString(std::string_view source, std::size_t capacity) {
  append(source, capacity);
}

void CountedString::append(std::string_view more, std::size_t capacity) {
  const std::size_t limit = std::min(capacity, countedCapacity);
  // Text already past a smaller `capacity` stays whole, and the subtraction below cannot wrap.
  if (length >= limit) return;
  const std::size_t room = limit - length;
  // At length 250 with ten more bytes, room is 5 and five are copied.
  const std::size_t taken = std::min(room, more.size());
  std::copy_n(more.data(), taken, text.data() + length);
  length = static_cast<uint8_t>(length + taken);
}

void CountedString::append(char more, std::size_t capacity) {
  append(std::string_view(&more, 1), capacity);
}

void CountedString::cutTo(std::size_t capacity) {
  if (length > capacity) length = static_cast<uint8_t>(capacity);
}

CountedString joined(const CountedString& text, std::string_view more, std::size_t capacity) {
  CountedString result = text;
  // append never shortens, so an overlong `text` is cut here first.
  result.cutTo(capacity);
  result.append(more, capacity);
  return result;
}

char upperCaseLetter(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
