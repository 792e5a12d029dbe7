#include "game/top_ten.h"

#include <algorithm>
#include <string>

#include "common/low_bits.h"
#include "common/parse_number.h"
#include "door_io/colour_writer.h"
#include "door_io/dual_output.h"
#include "door_io/key_input.h"
#include "door_state/caller_record.h"
#include "door_state/run_state.h"
#include "platform/platform.h"
#include "share_file/io_checks.h"
#include "share_file/shared_text_file.h"
#include "share_file/shared_text_io.h"
#include "share_file/shared_text_status.h"

SharedTextFile topTenFile;
std::array<TopTenEntry, topTenSize> topTenList{};

namespace {

constexpr std::size_t nameColumns = 25;
constexpr std::size_t filledNameColumns = 30;
constexpr int32_t promptSeconds = 45;
constexpr uint8_t enterKey = 13;

std::string twoDigits(unsigned value) {
  return std::string{static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

// Waits at most 45 seconds for one of `keys` (upper-case); leaves it in lastKey.
// NOTE: both prompts test the carrier on every pass, as the answer wait does: a
// caller who hangs up at either ends the run at once (exit code 0) rather than
// holding the node for the 45 seconds.
void waitForPromptKey(std::string_view keys) { waitForKey(keys, promptSeconds); }

void askForColour() {
  resumeOutput();
  writeColour("     Do you want ANSI/GRAPHICS? [y/n] ", colour::plain, blinkOff);
  waitForPromptKey("\rYN");
  // NOTE: the question only ever switches colour on; N, Enter and silence keep
  // whatever the drop file said.
  if (lastKey == 'Y') callerRecord.ansiColour = true;
}

void pauseForEnter() {
  resumeOutput();
  writeColour("     Press your ENTER key to continue ", colour::blue, blinkOff);
  waitForPromptKey("\r");
}

}  // namespace

void resetTopTenList() {
  for (TopTenEntry& entry : topTenList) entry = TopTenEntry{CountedString(defaultTopTenLine), 0};
}

uint8_t scoreFromLine(const CountedString& line) {
  const ParsedNumber number = parseNumber(line.view().substr(0, 3));
  return number.ok ? lowUnsigned8(number.value) : 0;
}

CountedString buildEntryLine(int16_t percentage, const CountedString& name,
                             const CountedString& date) {
  CountedString line;
  const std::string digits = decimalText(percentage);
  for (std::size_t i = digits.size(); i < 3; ++i) line.append(' ');
  line.append(digits);
  line.append("% ");
  const std::size_t nameLength = std::min<std::size_t>(name.length, nameColumns);
  for (std::size_t i = 0; i < nameLength; ++i) {
    const char c = name[i];
    const auto byte = static_cast<uint8_t>(c);
    // A control character in the name would end or garble the bulletin line.
    line.append(byte < 32 || byte == 127 ? '.' : upperCaseLetter(c));
  }
  for (std::size_t i = nameLength; i < filledNameColumns; ++i) line.append('.');
  line.append("..");
  line.append(date.view());
  return line;
}

int16_t percentageRight(int16_t rightCount, int16_t wrongCount) {
  const int32_t answers = int32_t{rightCount} + int32_t{wrongCount};
  if (answers <= 0) return 0;
  // Held to 0-100 whatever the counts: an entry's score is 8 bits, and a percentage
  // above 100 would sort a caller above every honest result.
  return static_cast<int16_t>(std::clamp(int32_t{100} * int32_t{rightCount} / answers, 0, 100));
}

bool qualifiesForTopTen(int16_t percentage) {
  return std::any_of(topTenList.begin(), topTenList.end(), [percentage](const TopTenEntry& entry) {
    return int16_t{entry.score} < percentage;
  });
}

CountedString formatDate() {
  const platform::Date today = platform::date();
  return CountedString(twoDigits(today.month) + "-" + twoDigits(today.day) + "-" +
                       twoDigits(today.year % 100));
}

bool readTopTenFile() {
  openRead(topTenFile);
  if (ioResult() != 0) {
    openCreate(topTenFile);
    if (ioResult() != 0) return false;
    closeIgnoringError(topTenFile);
    return true;
  }
  // A line that cannot be read is fatal: the list would be shown (and later written
  // back) with holes in it. First the banner and title lines that the writer puts.
  readLineOrHalt(topTenFile);
  readLineOrHalt(topTenFile);
  // Lines after the tenth entry (a bulletin written by something else) are ignored.
  for (std::size_t i = 0; i < topTenSize && !atEnd(topTenFile); ++i) {
    topTenList[i].line = readLineOrHalt(topTenFile);
  }
  for (TopTenEntry& entry : topTenList) entry.score = scoreFromLine(entry.line);
  closeIgnoringError(topTenFile);
  return true;
}

void showTopTenList(bool afterUpdate) {
  if (!afterUpdate) resetTopTenList();
  if (!readTopTenFile()) return;
  writeNewLine();
  writeColourLine(runState.bannerText, colour::green, blinkOff);
  writeColourLine(topTenTitleLine, colour::green, blinkOff);
  for (TopTenEntry& entry : topTenList) {
    writeColourLine(entry.line, colour::green, blinkOff);
    entry.score = scoreFromLine(entry.line);
  }
  if (!afterUpdate) {
    writeNewLine();
    writeColourLine("  You must answer at least 20 questions to", colour::blue, blinkOff);
    writeColourLine("   be eligible to be a top ten winner!", colour::blue, blinkOff);
  }
  writeNewLine();
  if (afterUpdate) {
    pauseForEnter();
  } else {
    askForColour();
  }
  writeNewLine();
}
