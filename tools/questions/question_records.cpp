// The record form the door reads: 247-byte records back to back.
#include <algorithm>
#include <cstring>

#include "questions/question_set.h"

namespace {

template <std::size_t capacity>
void store(std::string_view text, uint8_t& length, std::array<char, capacity>& field) {
  field.fill('\0');  // unused bytes of a field are written as zeros
  const std::size_t kept = std::min(text.size(), capacity);
  std::memcpy(field.data(), text.data(), kept);
  length = static_cast<uint8_t>(kept);
}

// The stored text of a field. A length byte above the capacity is reported and the
// text cut at the capacity, so nothing is read from outside the field; zero bytes
// at the end of such a text are the field's fill, not text, and are dropped so the
// dump shows what the sysop meant and the fault is reported once.
template <std::size_t capacity>
std::string storedText(uint8_t length, const std::array<char, capacity>& field,
                       const std::string& name, std::size_t record, std::vector<Fault>& faults) {
  std::size_t kept = length;
  if (kept > capacity) {
    faults.push_back({0, record,
                      name + " has length byte " + std::to_string(length) + "; at most " +
                          std::to_string(capacity)});
    kept = capacity;
    while (kept > 0 && field[kept - 1] == '\0') --kept;
  }
  return std::string(field.data(), kept);
}

// The door decides how to show a question line by its first stored byte, whatever
// the length. An empty line whose first stored byte is "\" or ";" is shown as that
// byte says; give it that byte as its text so the text form shows the same.
std::string shownLine(std::string text, const QuestionRecord::Line& line) {
  if (text.empty() && (line.text[0] == '\\' || line.text[0] == ';')) {
    return std::string(1, line.text[0]);
  }
  return text;
}

}  // namespace

QuestionRecord questionRecord(const Question& question) {
  QuestionRecord record{};
  store(question.line1, record.questionLines[0].length, record.questionLines[0].text);
  store(question.line2 ? std::string_view(*question.line2) : hiddenLine,
        record.questionLines[1].length, record.questionLines[1].text);
  for (std::size_t i = 0; i < question.answers.size(); ++i) {
    store(question.answers[i], record.answers[i].length, record.answers[i].text);
  }
  record.answerKey = question.key.empty() ? '\0' : question.key[0];
  return record;
}

std::string questionRecordBytes(const std::vector<Question>& questions) {
  std::string bytes;
  bytes.reserve(questions.size() * questionRecordSize);
  for (const Question& question : questions) {
    const QuestionRecordBytes stored = questionRecordToBytes(questionRecord(question));
    bytes.append(stored.begin(), stored.end());
  }
  return bytes;
}

QuestionSet readQuestionRecords(std::string_view bytes) {
  QuestionSet set;
  // A sound record file starts with a length byte of at most 60, never the 'Q' (81)
  // of question text: say first what the file is, then what the door would make of it.
  if (bytes.starts_with("Q: ")) {
    set.faults.push_back({0, 0,
                          "starts with \"Q: \" as question text does; the door reads only "
                          "records (quandrel-questions build makes them)"});
  }
  const std::size_t count = bytes.size() / questionRecordSize;
  for (std::size_t r = 0; r < count; ++r) {
    QuestionRecordBytes stored{};
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(r * questionRecordSize), questionRecordSize, stored.begin());
    const QuestionRecord record = questionRecordFromBytes(stored);
    const std::size_t number = r + 1;
    Question question;
    const auto& lines = record.questionLines;
    question.line1 =
        shownLine(storedText(lines[0].length, lines[0].text, "question line 1", number, set.faults),
                  lines[0]);
    std::string line2 =
        shownLine(storedText(lines[1].length, lines[1].text, "question line 2", number, set.faults),
                  lines[1]);
    if (line2 != hiddenLine) question.line2 = std::move(line2);
    for (std::size_t i = 0; i < question.answers.size(); ++i) {
      question.answers[i] = storedText(record.answers[i].length, record.answers[i].text,
                                       "answer " + std::to_string(i + 1), number, set.faults);
    }
    question.key = std::string(1, record.answerKey);
    checkQuestion(question, {}, number, set.faults);
    // A key byte that is no printable character is left out of the text form.
    const auto key = static_cast<unsigned char>(record.answerKey);
    if (key <= 0x20 || key >= 0x7F) question.key.clear();
    set.questions.push_back(std::move(question));
  }
  checkQuestionCount(count, set.faults);
  // The door plays every whole record and never reads the rest: a warning, since the
  // questions still work, but bytes are lost (a cut copy, or a file that is no records).
  const std::size_t rest = bytes.size() % questionRecordSize;
  if (rest > 0) {
    set.faults.push_back({0, 0,
                          "size " + std::to_string(bytes.size()) +
                              " is not a whole number of 247-byte records; the door never "
                              "reads the last " +
                              std::to_string(rest) + (rest == 1 ? " byte" : " bytes"),
                          Severity::warning});
  }
  return set;
}
