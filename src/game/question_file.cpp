#include "game/question_file.h"

#include <algorithm>
#include <string>

#include "door_io/colour_writer.h"
#include "door_state/run_state.h"
#include "platform/platform.h"
#include "share_file/busy_wait.h"
#include "share_file/io_checks.h"
#include "share_file/shared_text_file.h"

int16_t questionPosition = 0;
QuestionRecord currentQuestion{};

namespace {

// The runtime's "disk read error", for a record that came back short without a DOS error.
constexpr uint16_t diskReadError = 100;
constexpr uint8_t seekFromStart = 0;
// How long reads that find no whole record go on before that is fatal: a sysop's
// copy of a new file over the old one takes a moment.
constexpr int32_t replacedFileSeconds = 3;

int16_t questionHandle = -1;

// The host's words for why the open failed, or the DOS error's meaning.
std::string whyRefused(uint16_t error) {
  std::string reason = platform::dosExtendedError();
  const std::string prefix = std::string(questionFileName) + ": ";
  if (reason.starts_with(prefix)) return reason.substr(prefix.size());
  if (!reason.empty()) return reason;
  if (error == platform::dosFileNotFound) return "not found";
  if (error == platform::dosAccessDenied) return "access denied";
  if (error == platform::dosSharingViolation) return "in use by another program (DOS sharing)";
  return "DOS error " + std::to_string(error);
}

[[noreturn]] void refuseQuestionFile(uint16_t error) {
  // The reason first: the message below takes it along to the host's log.
  const std::string forTheSysop = questionFileRefusal(error);
  writeColourLine("Quandrel data file not found!", colour::blue, blinkOn);
  if (!runState.localMode) writeColourLine("Returning to ZENTARIO!", colour::cyan, blinkOn);
  platform::logFailure(forTheSysop);
  platform::endProgram(1);
}

// Reads record `index` into currentQuestion; returns 0 or the read's error. A failing
// seek is fatal at once: the file's position is then unknown.
uint16_t readRecord(int16_t index) {
  const int32_t offset = static_cast<int32_t>(index) * static_cast<int32_t>(questionRecordSize);
  int32_t position = 0;
  haltOnError(platform::dosSeek(questionHandle, offset, seekFromStart, position));
  QuestionRecordBytes bytes{};
  uint16_t bytesRead = 0;
  const uint16_t error = platform::dosRead(questionHandle, bytes.data(),
                                           static_cast<uint16_t>(bytes.size()), bytesRead);
  if (error != 0) return error;
  if (bytesRead != questionRecordSize) return diskReadError;
  currentQuestion = decodeQuestionRecord(bytes);
  return 0;
}

// One lap from the record after questionPosition: 0 once a record was read, else the
// last read's error.
uint16_t readNextWholeRecord() {
  const int32_t records = static_cast<int32_t>(runState.lastQuestionIndex) + 1;
  uint16_t error = diskReadError;
  for (int32_t attempt = 0; attempt < records; ++attempt) {
    questionPosition = static_cast<int16_t>(questionPosition + 1);
    if (questionPosition > runState.lastQuestionIndex) questionPosition = 0;
    error = readRecord(questionPosition);
    if (error == 0) return 0;
  }
  return error;
}

}  // namespace

// The sysop's line: the file, every directory looked in (the door looks in its own
// alone), the host's reason and where the installed questions are.
std::string questionFileRefusal(uint16_t error) {
  const std::string path = platform::dosTrueName(questionFileName);
  const std::size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
  return std::string(questionFileName) + ": the question file cannot be used (" + whyRefused(error) +
         "); looked in " + directory + " (the door's directory); the installed questions are in " +
         platform::installedDataDirectory() + ": copy " + questionFileName +
         " from there, or build one with quandrel-questions";
}

int16_t questionRecordCount(int32_t size) {
  if (size <= 0) return 0;
  return static_cast<int16_t>(
      std::min<int32_t>(size / static_cast<int32_t>(questionRecordSize), maxQuestionRecords));
}

QuestionRecord decodeQuestionRecord(const QuestionRecordBytes& bytes) {
  QuestionRecord record = questionRecordFromBytes(bytes);
  for (auto& line : record.questionLines)
    line.length = std::min<uint8_t>(line.length, questionLineCapacity);
  for (auto& answer : record.answers)
    answer.length = std::min<uint8_t>(answer.length, answerCapacity);
  return record;
}

QuestionLineForm questionLineForm(const QuestionRecord::Line& line) {
  // NOTE: the first stored byte decides, whatever the length byte says, so a line
  // of length 0 can still be hidden or shown blank.
  switch (line.text[0]) {
    case '\\': return QuestionLineForm::hidden;
    case ';': return QuestionLineForm::blank;
    default: return QuestionLineForm::text;
  }
}

CountedString questionLineText(const QuestionRecord::Line& line) {
  return CountedString(std::string_view(line.text.data(), line.length), questionLineCapacity);
}

CountedString answerText(const QuestionRecord::Answer& answer) {
  return CountedString(std::string_view(answer.text.data(), answer.length), answerCapacity);
}

void openQuestionFile() {
  selectShareMode(0);
  int16_t handle = -1;
  if (const uint16_t error = platform::dosOpen(questionFileName, fileOpenMode, handle); error != 0) {
    refuseQuestionFile(error);
  }
  questionHandle = handle;
  // A file without one whole record has no question to ask: refused like a missing
  // one, after a moment in which it may be being copied over.
  const BusyDeadline deadline = startBusyWait(replacedFileSeconds);
  int16_t count = 0;
  for (;;) {
    int32_t size = 0;
    haltOnError(platform::dosFileSize(questionHandle, size));
    count = questionRecordCount(size);
    if (count != 0 || busyWaitOver(deadline)) break;
    pauseBeforeRetry();
  }
  if (count == 0) {
    closeQuestionFile();
    refuseQuestionFile(0);
  }
  runState.lastQuestionIndex = static_cast<int16_t>(count - 1);
  selectShareMode(2);
}

void nextQuestion() {
  // Each failed read moves on to the next record. After one whole lap of failures no
  // record can be read now, which is what a file being copied over looks like (the
  // copy empties it first): the laps go on for a moment before the run ends with the
  // last read's error.
  const BusyDeadline deadline = startBusyWait(replacedFileSeconds);
  for (;;) {
    const uint16_t error = readNextWholeRecord();
    if (error == 0) return;
    if (busyWaitOver(deadline)) fatalIoError(error);
    pauseBeforeRetry();
  }
}

void closeQuestionFile() {
  if (questionHandle == -1) return;
  platform::dosClose(questionHandle);
  questionHandle = -1;
}

void resetQuestionFile() {
  // A handle left from an earlier run was closed when that run ended; closing the
  // number again could hit a file this run has opened since.
  questionHandle = -1;
  questionPosition = 0;
  currentQuestion = QuestionRecord{};
}
