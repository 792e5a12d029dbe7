#include "questions/question_set.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "questions/pc_text.h"

std::string byteName(unsigned char byte) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", byte);
  return hex;
}

namespace {

// Bytes below 32 and DEL would act as terminal controls when the door sends the
// text, and a line feed would break the text form apart.
std::optional<unsigned char> firstControlByte(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return byte;
  }
  return std::nullopt;
}

void checkField(std::string_view name, std::string_view text, std::size_t capacity,
                std::size_t line, std::size_t record, std::vector<Fault>& faults) {
  if (text.size() > capacity) {
    faults.push_back({line, record,
                      std::string(name) + " is " + std::to_string(text.size()) +
                          " characters; at most " + std::to_string(capacity)});
  }
  if (const auto control = firstControlByte(text)) {
    faults.push_back(
        {line, record, std::string(name) + " holds the control byte " + byteName(*control)});
  }
}

}  // namespace

void checkQuestion(const Question& question, const std::array<std::size_t, 7>& fieldLines,
                   std::size_t record, std::vector<Fault>& faults) {
  checkField("question line 1", question.line1, questionLineCapacity, fieldLines[0], record,
             faults);
  if (question.line2) {
    checkField("question line 2", *question.line2, questionLineCapacity, fieldLines[1], record,
               faults);
  }
  for (std::size_t i = 0; i < question.answers.size(); ++i) {
    const std::string name = "answer " + std::to_string(i + 1);
    if (question.answers[i].empty()) {
      faults.push_back({fieldLines[2 + i], record, name + " is empty"});
    }
    checkField(name, question.answers[i], answerCapacity, fieldLines[2 + i], record, faults);
  }
  const std::string& key = question.key;
  if (key.size() != 1 || key[0] < '1' || key[0] > '4') {
    // A blank or control byte is named by its value; anything else as it looks.
    std::string shown;
    const auto first = key.empty() ? 0 : static_cast<unsigned char>(key[0]);
    if (key.empty()) {
      shown = "empty";
    } else if (key.size() == 1 && (first <= 0x20 || first == 0x7F || first == 0xFF)) {
      shown = "byte " + byteName(first);
    } else {
      shown = "\"" + utf8OfPcText(key) + "\"";
    }
    // The door scores only a pressed 1 to 4 that equals the key byte: with any other
    // byte the question cannot be won, which a record shows and text cannot build.
    const std::string effect = record > 0 ? ", so no answer counts as right" : "";
    faults.push_back(
        {fieldLines[6], record, "the key is " + shown + effect + "; it must be 1 to 4"});
  }
}

void checkQuestionCount(std::size_t count, std::vector<Fault>& faults) {
  if (count == 0) {
    faults.push_back({0, 0, "holds no questions"});
  } else if (count > maxQuestionCount) {
    faults.push_back({0, 0,
                      "holds " + std::to_string(count) + " questions; the door reads at most " +
                          std::to_string(maxQuestionCount)});
  }
}

std::size_t faultCount(const std::vector<Fault>& faults) {
  return static_cast<std::size_t>(std::count_if(
      faults.begin(), faults.end(), [](const Fault& f) { return f.severity == Severity::fault; }));
}

QuestionForm formByName(std::string_view fileName) {
  constexpr std::string_view extension = ".dat";
  if (fileName.size() < extension.size()) return QuestionForm::text;
  const std::string_view end = fileName.substr(fileName.size() - extension.size());
  const bool records = std::equal(end.begin(), end.end(), extension.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == b;
  });
  return records ? QuestionForm::records : QuestionForm::text;
}

std::string faultText(std::string_view fileName, const Fault& fault) {
  std::string text(fileName);
  // Appended piece by piece: GCC 12 at -O3 takes "literal" + std::string for an
  // overlapping copy and warns.
  if (fault.line > 0) {
    text += ':';
    text += std::to_string(fault.line);
    if (fault.column > 0) {
      text += ':';
      text += std::to_string(fault.column);
    }
    text += ": ";
  } else if (fault.record > 0) {
    text += ": record ";
    text += std::to_string(fault.record);
    text += ": ";
  } else {
    text += ": ";
  }
  if (fault.severity == Severity::warning) text += "warning: ";
  return text + fault.message;
}
