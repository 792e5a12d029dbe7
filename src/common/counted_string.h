// Length-prefixed PC text: one length byte, then up to 255 bytes of code page 437.
// Every text of the door has this form; a result longer than its capacity is cut
// at the capacity.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::size_t countedCapacity = 255;

struct CountedString {
  uint8_t length = 0;
  std::array<char, countedCapacity> text{};

  CountedString() = default;
  // The first `capacity` bytes of `source` (at most 255).
  CountedString(std::string_view source, std::size_t capacity = countedCapacity);
  CountedString(const char* source) : CountedString(std::string_view(source)) {}

  std::string_view view() const { return {text.data(), length}; }
  std::string str() const { return std::string(view()); }
  bool empty() const { return length == 0; }
  char operator[](std::size_t index) const { return text[index]; }

  // Appends what fits below `capacity` (at most 255); the rest is cut.
  void append(std::string_view more, std::size_t capacity = countedCapacity);
  void append(char more, std::size_t capacity = countedCapacity);
  // Cuts the text to `capacity` bytes when it is longer.
  void cutTo(std::size_t capacity);

  friend bool operator==(const CountedString& a, const CountedString& b) {
    return a.view() == b.view();
  }
};

// `text` + `more`, cut to `capacity`.
CountedString joined(const CountedString& text, std::string_view more,
                     std::size_t capacity = countedCapacity);

// Upper-cases the letters a to z; every other byte stays.
char upperCaseLetter(char c);
