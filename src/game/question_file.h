// The question file ZXQUANDR.DAT: fixed 247-byte records, read from a random start.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "common/counted_string.h"
#include "game/question_record.h"

// Record numbers are signed 16-bit: a longer file is used up to this many records.
inline constexpr int32_t maxQuestionRecords = 32767;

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
QuestionRecord decodeQuestionRecord(const QuestionRecordBytes& bytes);

// How a question line is shown, decided by the byte right after its length byte.
enum class QuestionLineForm { hidden, blank, text };
QuestionLineForm questionLineForm(const QuestionRecord::Line& line);

CountedString questionLineText(const QuestionRecord::Line& line);
CountedString answerText(const QuestionRecord::Answer& answer);

// Puts the question file's state back to its start values.
void resetQuestionFile();
