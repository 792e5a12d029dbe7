// The question file ZXQUANDR.DAT: fixed 247-byte records, read from a random start.
#pragma once

#include <array>
#include <cstdint>

inline constexpr std::size_t questionRecordSize = 247;
inline constexpr std::size_t questionLineCapacity = 60;
inline constexpr std::size_t answerCapacity = 30;

// One record exactly as stored: each text a length byte and its full field.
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
static_assert(sizeof(QuestionRecord) == questionRecordSize);

extern int16_t questionPosition;
extern QuestionRecord currentQuestion;

void openQuestionFile();
void nextQuestion();
void closeQuestionFile();
