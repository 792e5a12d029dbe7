// One record of the question file ZXQUANDR.DAT as the program holds it, and its 247
// bytes on disk. The bytes are read and written field by field at their offsets, so
// the file is the same on every machine whatever the host's layout of a struct.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t questionRecordSize = 247;
inline constexpr std::size_t questionLineCapacity = 60;
inline constexpr std::size_t answerCapacity = 30;

// Each text a length byte and its full field: two question lines, four answers, the key.
struct QuestionRecord {
  struct Line {
    uint8_t length;
    std::array<char, questionLineCapacity> text;
  };
  struct Answer {
    uint8_t length;
    std::array<char, answerCapacity> text;
  };
  std::array<Line, 2> questionLines;
  std::array<Answer, 4> answers;
  char answerKey;
};

using QuestionRecordBytes = std::array<uint8_t, questionRecordSize>;

namespace question_record_layout {

template <std::size_t capacity>
std::size_t readField(const QuestionRecordBytes& bytes, std::size_t at, uint8_t& length,
                      std::array<char, capacity>& text) {
  length = bytes[at];
  std::transform(bytes.begin() + at + 1, bytes.begin() + at + 1 + capacity, text.begin(),
                 [](uint8_t byte) { return static_cast<char>(byte); });
  return at + 1 + capacity;
}

template <std::size_t capacity>
std::size_t writeField(QuestionRecordBytes& bytes, std::size_t at, uint8_t length,
                       const std::array<char, capacity>& text) {
  bytes[at] = length;
  std::transform(text.begin(), text.end(), bytes.begin() + at + 1,
                 [](char c) { return static_cast<uint8_t>(c); });
  return at + 1 + capacity;
}

}  // namespace question_record_layout

// The record as stored, length bytes as they are (a length above its field's
// capacity included).
inline QuestionRecord questionRecordFromBytes(const QuestionRecordBytes& bytes) {
  using namespace question_record_layout;
  QuestionRecord record{};
  std::size_t at = 0;
  for (auto& line : record.questionLines) at = readField(bytes, at, line.length, line.text);
  for (auto& answer : record.answers) at = readField(bytes, at, answer.length, answer.text);
  record.answerKey = static_cast<char>(bytes[at]);
  return record;
}

inline QuestionRecordBytes questionRecordToBytes(const QuestionRecord& record) {
  using namespace question_record_layout;
  QuestionRecordBytes bytes{};
  std::size_t at = 0;
  for (const auto& line : record.questionLines) at = writeField(bytes, at, line.length, line.text);
  for (const auto& answer : record.answers) at = writeField(bytes, at, answer.length, answer.text);
  bytes[at] = static_cast<uint8_t>(record.answerKey);
  return bytes;
}
