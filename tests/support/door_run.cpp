/*
 * Builds the inputs of a door run as exact bytes, starts the door inside the test process and
 * reads back what it left. Question records and drop-file lines are made by free functions, and
 * DoorRun's writers turn them into files in its temporary directory. Keys are queued before the
 * run, because run() and runInProgram() return only once the program has ended. Screen rows and
 * DOS output are read from the test platform, whose state is shared by the whole process and reset
 * by the DoorRun constructor.
 */
#include "support/door_run.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "run/program.h"

namespace door_test {

namespace {

namespace fs = std::filesystem;

template <std::size_t N>
void putField(uint8_t& length, std::array<char, N>& field, const std::string& text) {
  // Text beyond the N characters of the field is dropped, and the length byte counts only what was
  // copied. N must stay at 255 or below for that count to fit.
  const std::size_t taken = std::min(text.size(), N);
  field.fill(0);
  std::memcpy(field.data(), text.data(), taken);
  length = static_cast<uint8_t>(taken);
}

// Changes only ASCII A to Z, whatever the locale; other bytes pass through as they are.
std::string lowerCased(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The body runInProgram hands to runProgram, which takes a plain function.
std::function<void()> programBody;

void runProgramBody() { programBody(); }

}  // namespace

QuestionRecord questionRecord(const Question& question) {
  QuestionRecord record{};
  putField(record.questionLines[0].length, record.questionLines[0].text, question.line1);
  putField(record.questionLines[1].length, record.questionLines[1].text, question.line2);
  for (std::size_t i = 0; i < record.answers.size(); ++i) {
    putField(record.answers[i].length, record.answers[i].text, question.answers[i]);
  }
  record.answerKey = question.answerKey;
  return record;
}

Question sampleQuestion(int n, char answerKey) {
  const std::string tag = std::to_string(n);
  return Question{"Question " + tag + " first line",
                  "Question " + tag + " second line",
                  {"Answer " + tag + "a", "Answer " + tag + "b", "Answer " + tag + "c", "Answer " + tag + "d"},
                  answerKey};
}

std::vector<std::string> dropFileLines(const DropFileCaller& caller) {
  return {caller.line1, caller.name,     "CITY, ST",          "555-0100",
          caller.speed, caller.comPort,  "0",                 "0",
          "PASSWORD",   caller.ansiColour, caller.securityLevel, "0",
          "0",          caller.minutes,  "0",                 "0",
          "FALSE",      "FALSE",         caller.openAtCallerSpeed, caller.portSpeed};
}

DropFileCaller localCaller(DropFileCaller caller) {
  caller.speed.assign(1, '0');
  return caller;
}

// The member directory_ is constructed before this body, so the temporary directory is already
// entered when the platform and the records are reset.
DoorRun::DoorRun(const platform::test::Options& options) {
  platform::test::reset(options);
  resetDoorRecords();
}

void DoorRun::writeFile(const std::string& name, std::string_view bytes) const {
  std::ofstream out(directory_.file(name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// An absent file and an empty one both give an empty string; fileExists tells them apart.
std::string DoorRun::readFile(const std::string& name) const {
  const std::string wanted = lowerCased(name);
  for (const auto& entry : fs::directory_iterator(directory_.path())) {
    if (lowerCased(entry.path().filename().string()) != wanted) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return {};
}

bool DoorRun::fileExists(const std::string& name) const {
  const std::string wanted = lowerCased(name);
  return std::any_of(fs::directory_iterator(directory_.path()), fs::directory_iterator(), [&](const fs::directory_entry& e) {
    return lowerCased(e.path().filename().string()) == wanted;
  });
}

void DoorRun::writeQuestionFile(const std::vector<Question>& questions, std::size_t trailingBytes,
                                const std::string& name) const {
  std::string bytes;
  for (const Question& question : questions) {
    const QuestionRecord record = questionRecord(question);
    bytes.append(reinterpret_cast<const char*>(&record), sizeof record);
  }
  bytes.append(trailingBytes, 'x');
  writeFile(name, bytes);
}

void DoorRun::writeDropFile(const std::vector<std::string>& lines, const std::string& name) const {
  writeTextFile(name, lines);
}

void DoorRun::writeTextFile(const std::string& name, const std::vector<std::string>& lines) const {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  writeFile(name, bytes);
}

void DoorRun::typeAtIdles(std::vector<std::string> keys) {
  // The platform runs a copy of the action each time: the position is shared.
  auto next = std::make_shared<std::size_t>(0);
  // With {"N", "Q"} the first idle types N and returns true, the second types Q and returns false
  // since nothing is left. An empty list returns false without typing.
  platform::test::everyIdle([keys = std::move(keys), next] {
    if (*next >= keys.size()) return false;
    platform::test::typeKeys(keys[(*next)++]);
    return *next < keys.size();
  });
}

int DoorRun::run(const std::vector<std::string>& arguments) {
  std::vector<std::string> commandLine{"ZXQUANDR"};
  commandLine.insert(commandLine.end(), arguments.begin(), arguments.end());
  return runQuandrel(commandLine);
}

int DoorRun::runInProgram(const std::function<void()>& body, const std::vector<std::string>& arguments) {
  std::vector<std::string> commandLine{"ZXQUANDR"};
  commandLine.insert(commandLine.end(), arguments.begin(), arguments.end());
  // Must be set before runProgram, which reaches the body only through this variable. Clearing it
  // afterwards releases whatever the body captured.
  programBody = body;
  const int exitCode = platform::runProgram(commandLine, runProgramBody);
  programBody = nullptr;
  return exitCode;
}

std::string DoorRun::row(int row) const { return platform::test::rowText(row); }

std::string DoorRun::screenText() const {
  std::string text;
  for (int r = 1; r <= platform::screenRows; ++r) {
    std::string line = platform::test::rowText(r);
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row is
    // erased.
    line.erase(line.find_last_not_of(' ') + 1);
    text += line + '\n';
  }
  return text;
}

const std::string& DoorRun::dosOutput() const { return platform::test::dosOutput(); }

std::string DoorRun::dosOutputWithoutAnsi() const {
  const std::string& bytes = dosOutput();
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      // For ESC [1;31mHi the scan starts at index 2 and stops at the final byte m, index 6; the
      // for loop then steps to H. A sequence cut off by the end of output is dropped, while an ESC
      // without '[' is kept.
      i += 2;
      while (i < bytes.size() && !(bytes[i] >= '@' && bytes[i] <= '~')) ++i;
      continue;
    }
    text += bytes[i];
  }
  return text;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::size_t countOf(std::string_view text, std::string_view part) {
  // An empty part would match at the same position forever in the loop below.
  if (part.empty()) return 0;
  std::size_t count = 0;
  // Searching resumes after the whole match, so overlaps are not counted: "aa" occurs twice in
  // "aaaa".
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

}  // namespace door_test
