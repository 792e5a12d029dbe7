// The question set as the sysop's tool sees it: questions in a readable text form,
// the door's 247-byte records, and the faults found in either.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/question_file.h"

// One question, its texts exactly as they are stored (code page 437 bytes).
struct Question {
  std::string line1;
  std::optional<std::string> line2;  // absent: a one-line question
  std::array<std::string, 4> answers;
  std::string key;  // "1" to "4" in a sound question
};

// A warning tells of something the door copes with (it plays every question); a
// fault of something that stops build or makes the file unfit for the door.
enum class Severity { fault, warning };

// A fault names a text line (line > 0), a record (record > 0) or the whole file.
struct Fault {
  std::size_t line = 0;
  std::size_t record = 0;
  std::string message;
  Severity severity = Severity::fault;
  std::size_t column = 0;  // within `line`, in characters from 1; 0 for the whole line
};

// The faults among `faults`, warnings not counted.
std::size_t faultCount(const std::vector<Fault>& faults);

// The door numbers its records with signed 16-bit values.
inline constexpr std::size_t maxQuestionCount = 32767;

// Second question line stored for a one-line question: its first byte hides it.
inline constexpr std::string_view hiddenLine = "\\";

struct QuestionSet {
  std::vector<Question> questions;
  std::vector<Fault> faults;
};

// Text form: UTF-8, blocks separated by one blank line, each
//   Q: first line / [Q: second line] / 1: ... / 2: ... / 3: ... / 4: ... / Key: n
// with LF line ends and no blank line before the first block or after the last.
// Each character is stored as its code page 437 byte, and written back as itself.
QuestionSet readQuestionText(std::string_view text);
std::string questionText(const std::vector<Question>& questions);

// Record form: 247-byte QuestionRecords back to back, no header.
QuestionSet readQuestionRecords(std::string_view bytes);
std::string questionRecordBytes(const std::vector<Question>& questions);
QuestionRecord questionRecord(const Question& question);

enum class QuestionForm { text, records };

// The form check reads a file in unless told: the door reads ZXQUANDR.DAT as records
// whatever it holds, so a name ending in ".DAT" (in any case) is taken as records and
// any other name as question text. Nothing is guessed from the content.
QuestionForm formByName(std::string_view fileName);

// "FILE:LINE: message", "FILE:LINE:COLUMN: message", "FILE: record N: message" or
// "FILE: message", with "warning: " before the message of a warning.
std::string faultText(std::string_view fileName, const Fault& fault);

// A byte as messages name it: "0x0A".
std::string byteName(unsigned char byte);

// Rules shared by both forms: lengths, empty answers, control bytes and the key.
// fieldLines gives the text line of line 1, line 2, answers 1 to 4 and the key
// (all 0 for a record, which is named by `record` instead).
void checkQuestion(const Question& question, const std::array<std::size_t, 7>& fieldLines,
                   std::size_t record, std::vector<Fault>& faults);
void checkQuestionCount(std::size_t count, std::vector<Fault>& faults);
