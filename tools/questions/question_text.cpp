// The readable text form. It is canonical: every sound text is exactly what
// questionText writes for its questions, so a dump of a build gives the text back.
#include <algorithm>
#include <cstdint>

#include "questions/pc_text.h"
#include "questions/question_set.h"

namespace {

struct TextLine {
  std::string_view text;
  std::size_t number;  // counted from 1
};

std::vector<TextLine> splitLines(std::string_view text, bool& endsWithLineEnd) {
  std::vector<TextLine> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back({text.substr(start), lines.size() + 1});
      endsWithLineEnd = false;
      return lines;
    }
    lines.push_back({text.substr(start, end - start), lines.size() + 1});
    start = end + 1;
  }
  endsWithLineEnd = true;
  return lines;
}

// The text after `prefix`, or nothing when the line does not start with it.
std::optional<std::string> after(std::string_view line, std::string_view prefix) {
  if (!line.starts_with(prefix)) return std::nullopt;
  return std::string(line.substr(prefix.size()));
}

// A line that carries another answer's label or the key's: the expected answer
// was left out.
bool isOtherLabel(std::string_view line, char expected) {
  return line.starts_with("Key:") || (line.size() >= 2 && line[0] >= '1' && line[0] <= '4' &&
                                      line[0] != expected && line[1] == ':');
}

constexpr const char* emptyLineHint = "write an empty question line as \"Q: \" (with the space)";

// Reads one block of non-blank lines. A fault in the layout ends the block's
// reading; faults in the texts are all reported.
void readBlock(const std::vector<TextLine>& block, QuestionSet& set) {
  std::array<std::size_t, 7> fieldLines{};
  Question question;
  std::size_t next = 0;
  auto fault = [&](std::size_t line, std::string message) {
    set.faults.push_back({line, 0, std::move(message)});
  };

  const auto first = after(block[0].text, "Q: ");
  if (!first) {
    fault(block[0].number, block[0].text == "Q:"
                               ? emptyLineHint
                               : "a question starts with \"Q: \" and its first line");
    return;
  }
  question.line1 = *first;
  fieldLines[0] = block[0].number;
  next = 1;
  if (next < block.size()) {
    if (auto second = after(block[next].text, "Q: ")) {
      if (*second == hiddenLine) {
        fault(block[next].number, "a one-line question leaves out its second \"Q: \" line");
      }
      question.line2 = std::move(second);
      fieldLines[1] = block[next].number;
      ++next;
    }
  }
  if (next < block.size() && block[next].text.starts_with("Q:")) {
    fault(block[next].number, next == 1 ? emptyLineHint : "a question has at most two lines");
    return;
  }

  for (std::size_t i = 0; i < question.answers.size(); ++i) {
    const std::string number = std::to_string(i + 1);
    const std::size_t lastLine = block.back().number;
    if (next == block.size()) {
      fault(lastLine, "answer " + number + " is missing");
      return;
    }
    const TextLine& line = block[next];
    if (auto answer = after(line.text, number + ": ")) {
      question.answers[i] = std::move(*answer);
    } else if (line.text != number + ":") {  // "3:" alone is an empty answer
      fault(line.number, isOtherLabel(line.text, number[0])
                             ? "answer " + number + " is missing"
                             : "expected \"" + number + ": \" and the text of answer " + number);
      return;
    }
    fieldLines[2 + i] = line.number;
    ++next;
  }

  if (next == block.size()) {
    fault(block.back().number, "the key is missing");
    return;
  }
  if (auto key = after(block[next].text, "Key: ")) {
    question.key = std::move(*key);
  } else if (block[next].text != "Key:") {
    fault(block[next].number, "expected \"Key: \" and the number of the right answer");
    return;
  }
  fieldLines[6] = block[next].number;
  ++next;
  if (next < block.size()) {
    fault(block[next].number, "expected a blank line after the key");
  }

  checkQuestion(question, fieldLines, 0, set.faults);
  set.questions.push_back(std::move(question));
}

}  // namespace

QuestionSet readQuestionText(std::string_view text) {
  QuestionSet set;
  bool endsWithLineEnd = true;
  std::vector<TextLine> lines = splitLines(text, endsWithLineEnd);
  if (!endsWithLineEnd) {
    set.faults.push_back({lines.back().number, 0, "the last line has no line end"});
  }
  // A file saved with CR LF line ends is reported once, then read without the CRs
  // so that its other faults still show.
  std::size_t crLines = 0;
  std::size_t firstCrLine = 0;
  for (TextLine& line : lines) {
    if (!line.text.ends_with('\r')) continue;
    if (crLines++ == 0) firstCrLine = line.number;
    line.text.remove_suffix(1);
  }
  if (crLines > 0) {
    set.faults.push_back({firstCrLine, 0,
                          "the line ends with CR LF; end every line with LF alone (" +
                              std::to_string(crLines) + (crLines == 1 ? " line" : " lines") +
                              " end with CR)"});
  }
  // From here on the lines are PC text, one byte a character, as the door stores it.
  std::vector<std::string> pcLines(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    pcLines[i] = pcTextOfLine(lines[i].text, lines[i].number, set.faults);
    lines[i].text = pcLines[i];
  }

  std::size_t blocks = 0;
  std::size_t i = 0;
  while (i < lines.size()) {
    if (lines[i].text.empty()) {
      const std::size_t runStart = i;
      while (i < lines.size() && lines[i].text.empty()) ++i;
      if (runStart == 0) {
        set.faults.push_back({lines[runStart].number, 0, "blank line before the first question"});
      } else if (i == lines.size()) {
        set.faults.push_back({lines[runStart].number, 0, "blank line after the last question"});
      } else if (i - runStart > 1) {
        set.faults.push_back(
            {lines[runStart + 1].number, 0, "only one blank line goes between two questions"});
      }
      continue;
    }
    std::vector<TextLine> block;
    while (i < lines.size() && !lines[i].text.empty()) block.push_back(lines[i++]);
    ++blocks;
    readBlock(block, set);
  }
  // Count blocks, not sound questions, so a faulty block is not also called missing.
  checkQuestionCount(blocks, set.faults);
  // Report in the order of the file; faults of the whole file come last.
  std::stable_sort(set.faults.begin(), set.faults.end(), [](const Fault& a, const Fault& b) {
    return (a.line == 0 ? SIZE_MAX : a.line) < (b.line == 0 ? SIZE_MAX : b.line);
  });
  // Question text never holds a zero byte and a record file nearly always does (the
  // fill of its fields): say first what the file is, before the faults that follow.
  if (text.find('\0') != std::string_view::npos) {
    set.faults.insert(set.faults.begin(),
                      {0, 0,
                       "holds zero bytes as a record file does, never question text (check a "
                       "record file with --records)"});
  }
  return set;
}

std::string questionText(const std::vector<Question>& questions) {
  std::string text;
  for (std::size_t i = 0; i < questions.size(); ++i) {
    const Question& question = questions[i];
    if (i > 0) text += '\n';
    text += "Q: " + utf8OfPcText(question.line1) + '\n';
    if (question.line2) text += "Q: " + utf8OfPcText(*question.line2) + '\n';
    for (std::size_t a = 0; a < question.answers.size(); ++a) {
      text += std::to_string(a + 1) + ": " + utf8OfPcText(question.answers[a]) + '\n';
    }
    text += "Key: " + utf8OfPcText(question.key) + '\n';
  }
  return text;
}
