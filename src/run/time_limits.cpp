// ZXQUANDR.LMT: lines of "level,minutes"; the first line for the caller's level sets
// the caller's play time.
#include "run/time_limits.h"

#include <string_view>

#include "common/low_bits.h"
#include "common/parse_number.h"
#include "door_state/caller_record.h"
#include "door_state/run_state.h"
#include "run/drop_file.h"
#include "share_file/io_checks.h"
#include "share_file/shared_text_file.h"
#include "share_file/shared_text_io.h"
#include "share_file/shared_text_status.h"

SharedTextFile timeLimitFile;

namespace {

// The play time when neither the drop file nor the table gives one.
constexpr int16_t defaultTimeLimitMinutes = 10;

// The minutes of a rule for `level`, or false when the line is none.
bool ruleMinutes(const CountedString& line, int16_t level, int16_t& minutes) {
  int16_t ruleLevel = 0;
  return readTimeLimitRule(line, ruleLevel, minutes) && ruleLevel == level;
}

}  // namespace

bool readTimeLimitRule(const CountedString& line, int16_t& level, int16_t& minutes) {
  const std::string_view text = line.view();
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return false;
  const ParsedNumber ruleLevel = parseNumber(text.substr(0, comma));
  const ParsedNumber ruleMinutes = parseNumber(text.substr(comma + 1));
  if (!ruleLevel.ok || !ruleMinutes.ok) return false;
  level = lowSigned16(ruleLevel.value);
  minutes = lowSigned16(ruleMinutes.value);
  return true;
}

void loadTimeLimits() {
  openRead(timeLimitFile);
  if (ioResult() != 0) {
    closeIgnoringError(timeLimitFile);
    return;
  }
  for (;;) {
    // A read error inside a file that did open ends the program.
    const bool end = atEnd(timeLimitFile);
    haltOnFileError();
    if (end) break;
    const CountedString line = trimSpaces(readLineOrHalt(timeLimitFile));
    int16_t minutes = 0;
    if (ruleMinutes(line, callerRecord.securityLevel, minutes)) {
      callerRecord.timeLimitMinutes = minutes;
      break;
    }
  }
  closeIgnoringError(timeLimitFile);
}

void settleTimeLimit() {
  loadTimeLimits();
  if (callerRecord.timeLimitMinutes == 0) callerRecord.timeLimitMinutes = defaultTimeLimitMinutes;
}
