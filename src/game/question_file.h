// The question file ZXQUANDR.DAT: fixed 247-byte records, read from a random start.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "common/counted_string.h"

inline constexpr std::size_t questionRecordSize = 247;
inline constexpr std::size_t questionLineCapacity = 60;
inline constexpr std::size_t answerCapacity = 30;
// Record numbers are signed 16-bit: a longer file is used up to this many records.
inline constexpr int32_t maxQuestionRecords = 32767;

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

// Opens the file (read, deny write) and sets runState.lastQuestionIndex; a file that
// cannot be opened, or still holds no whole record after a moment (a copy over it
// empties it first), ends the program with exit code 1.
inline constexpr const char* questionFileName = "ZXQUANDR.DAT";

void openQuestionFile();
// The sysop's line for a question file that cannot be used (`error`: the open's DOS
// error, 0 for a file without one whole record): the file, the directory looked in,
// the host's reason and where the installed questions are.
std::string questionFileRefusal(uint16_t error);
// Reads the record after questionPosition (wrapping to 0) into currentQuestion. When
// no record can be read (the file is being copied over), it tries again for a moment
// before that is a fatal input/output error.
void nextQuestion();
void closeQuestionFile();

// The number of whole records in a file of `size` bytes, at most maxQuestionRecords.
int16_t questionRecordCount(int32_t size);
// A record from its 247 stored bytes; a length byte above its field's capacity is
// cut to the capacity, so no text ever reaches outside its field.
QuestionRecord decodeQuestionRecord(const std::array<uint8_t, questionRecordSize>& bytes);

// How a question line is shown, decided by the byte right after its length byte.
enum class QuestionLineForm { hidden, blank, text };
QuestionLineForm questionLineForm(const QuestionRecord::Line& line);

CountedString questionLineText(const QuestionRecord::Line& line);
CountedString answerText(const QuestionRecord::Answer& answer);

// Puts the question file's state back to its start values.
void resetQuestionFile();
