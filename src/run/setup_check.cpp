/*
 * Goes through the door's files and settings and reports to the sysop whether a caller could play.
 * runSetupCheck resets the door's records and runs setupCheckMain on the platform, which calls
 * prepareRun for the same names and switches a real run would use, then one check after another.
 * The checks share the record `check`: they start from a good verdict and only ever lower it, so
 * their findings add up. The final verdict becomes the exit code.
 */
#include "run/setup_check.h"

#include <cstdint>
#include <string>

#include "door_state/caller_record.h"
#include "door_state/run_state.h"
#include "game/question_file.h"
#include "game/top_ten.h"
#include "platform/platform.h"
#include "run/command_line.h"
#include "run/drop_file.h"
#include "run/program.h"
#include "run/sysop_notes.h"
#include "run/time_limits.h"
#include "share_file/io_checks.h"
#include "share_file/shared_text_file.h"
#include "share_file/shared_text_io.h"
#include "share_file/shared_text_status.h"

namespace {

// What the check hands its main program, and what it found.
struct Check {
  // Set by runSetupCheck before the main program starts; checkQuestionFile calls it without a null
  // test.
  QuestionCheck questionCheck = nullptr;
  bool playable = true;   // a caller can play
  bool keepable = true;   // the top ten can be kept
};

Check check;

// Must stay within 16 bits, since dosRead reports the count it got in a uint16_t.
constexpr std::size_t readChunk = 32 * 1024;
// The share-mode codes: reading that denies no one, and the mode restored after.
constexpr uint8_t shareReadDenyNone = 3;
constexpr uint8_t shareRestored = 2;

void tell(const std::string& text) { platform::sysopLine(text); }

// The whole file, read through DOS; false with the open's error when it does not open.
bool readWholeFile(std::string_view name, std::string& bytes, uint16_t& error) {
  int16_t handle = -1;
  selectShareMode(shareReadDenyNone);
  error = platform::dosOpen(name, fileOpenMode, handle);
  // Restored before the error is looked at, so a failed open does not leave the changed share mode
  // behind.
  selectShareMode(shareRestored);
  if (error != 0) return false;
  char buffer[readChunk];
  for (;;) {
    uint16_t got = 0;
    if (platform::dosRead(handle, buffer, sizeof buffer, got) != 0 || got == 0) break;
    bytes.append(buffer, got);
  }
  platform::dosClose(handle);
  return true;
}

// Three findings mean that no caller can play: the file does not open, it holds no whole record,
// or the question tool calls it unfit. Warnings that leave `unfit` false are told but do not
// change the verdict.
void checkQuestionFile() {
  std::string bytes;
  uint16_t error = 0;
  if (!readWholeFile(questionFileName, bytes, error)) {
    tell(questionFileRefusal(error));
    check.playable = false;
    return;
  }
  const QuestionFindings findings = check.questionCheck(bytes);
  const std::string head = hostPathOf(questionFileName) + ": ";
  for (const std::string& line : findings.lines) tell(head + line);
  if (findings.records == 0) {
    tell(head + std::to_string(bytes.size()) + " bytes, not one whole record: the door refuses it as missing; "
                "the installed questions are in " + platform::installedDataDirectory());
    check.playable = false;
    return;
  }
  tell(head + std::to_string(findings.records) + " questions" +
       (findings.unfit ? ", with faults: quandrel-questions check and build mend them" : ", fit to play"));
  if (findings.unfit) check.playable = false;
}

// Never lowers the verdict: without the file, or without a usable rule in it, callers play the
// drop file's minutes.
void checkTimeLimits() {
  const std::string head = hostPathOf("ZXQUANDR.LMT") + ": ";
  openRead(timeLimitFile);
  if (ioResult() != 0) {
    tell(head + "none: each caller plays the minutes the drop file gives (10 when it gives none)");
    return;
  }
  std::string levels;
  int lineNumber = 0;
  while (!atEnd(timeLimitFile) && ioResult() == 0) {
    const CountedString line = trimSpaces(readLineOrHalt(timeLimitFile));
    // Empty lines are counted too, so the number told is the line's place in the file.
    ++lineNumber;
    int16_t level = 0;
    int16_t minutes = 0;
    if (readTimeLimitRule(line, level, minutes)) {
      if (!levels.empty()) levels += ", ";
      levels += "level " + std::to_string(level) + ": " + std::to_string(minutes) + " minutes";
    } else if (!line.empty()) {
      tell(head + "line " + std::to_string(lineNumber) + ": \"" + shownToTheSysop(line.view()) +
           "\" is no rule LEVEL,MINUTES: passed over");
    }
  }
  closeIgnoringError(timeLimitFile);
  tell(head + (levels.empty() ? "no rule: each caller plays the drop file's minutes" : "sets " + levels +
                                    " (the first rule for a level counts)"));
}

// Only a bulletinProblem makes the top ten unkeepable. A file that can be written only in place
// still passes, with a different message.
void checkBulletin(const CountedString& name) {
  if (const std::string problem = bulletinProblem(name.view()); !problem.empty()) {
    tell(problem);
    check.keepable = false;
    return;
  }
  bool replaceable = false;
  platform::dosCheckCreate(name.view(), replaceable);
  tell(hostPathOf(name.view()) + ": can be written" +
       (replaceable ? ", replaced whole by a rename"
                    : ", but only in place: its directory takes no new file, so a board may see it half written"));
}

void checkBulletins() {
  checkBulletin(plainBulletinName());
  checkBulletin(colourBulletinName());
  openRead(topTenFile);
  if (const uint16_t error = ioResult(); error != 0) {
    // A missing list is normal before the first entry and leaves the verdict alone. With any other
    // error the list exists but cannot be read, and the top ten counts as not keepable.
    if (error == platform::dosFileNotFound) {
      tell(hostPathOf(plainBulletinName().view()) + ": no list yet: the top ten starts from its default entries");
      return;
    }
    std::string reason = platform::dosExtendedError();
    if (reason.empty()) reason = "DOS error " + std::to_string(error);
    tell(hostPathOf(plainBulletinName().view()) + ": the current list cannot be read (" + reason +
         "): no top ten is shown and none can be kept");
    check.keepable = false;
    return;
  }
  int lines = 0;
  while (!atEnd(topTenFile) && ioResult() == 0) {
    readLineOrHalt(topTenFile);
    ++lines;
  }
  closeIgnoringError(topTenFile);
  tell(hostPathOf(plainBulletinName().view()) + ": the current list reads, " + std::to_string(lines) + " lines");
}

// Uses readCallerFromDropFile rather than readDropFile, which would open the serial port and end
// the program when the file is missing. Here a missing file is a fault only without the local
// switch.
void checkDropFile() {
  const std::string head = hostPathOf(runState.dropFileName.view()) + ": ";
  const bool localSwitch = runState.localMode;
  if (!readCallerFromDropFile()) {
    if (localSwitch) {
      tell(head + "none: a local game (/L) for the sysop at a terminal, as \"Local Usage\"");
    } else {
      tell(head + "none, and no /L: the door would stop with \"ZXDOORS.DAT not found!\"");
      check.playable = false;
    }
    return;
  }
  // This count includes the warning for a drop file found despite /L, so that combination fails
  // the check as well.
  if (dropFileWarnings() > 0) {
    tell(head + "read, with the warnings above: the door would not see the caller the board meant");
    check.playable = false;
  }
  const CallerRecord& caller = callerRecord;
  // Copied first, because settleTimeLimit can replace the minutes in the record and the message
  // shows both values.
  const int16_t givenMinutes = caller.timeLimitMinutes;
  settleTimeLimit();
  const std::string who = "\"" + shownToTheSysop(caller.name.view()) + "\", security level " +
                          std::to_string(caller.securityLevel) + ", " + std::to_string(caller.timeLimitMinutes) +
                          " minutes (the drop file gives " + std::to_string(givenMinutes) + ")";
  // By now localMode comes from the speed in the drop file, no longer from the switch. A local
  // caller needs no port, so the COM line is not examined.
  if (runState.localMode) {
    tell(head + "a local caller (speed 0) " + who);
    return;
  }
  tell(head + "a remote caller " + who + " on COM" + std::to_string(caller.comPort) + " at " +
       std::to_string(caller.callerSpeed) + " bit/s, the port opened at " + std::to_string(portSpeedToUse()));
  bool usable = false;
  tell(platform::describeComLine(caller.comPort, usable));
  if (!usable) check.playable = false;
}

void checkSettings() {
  std::string settings;
  // The comma goes in front of each setting but the first, so an empty string afterwards means
  // that there were none.
  for (const std::string& setting : platform::hostSettings()) settings += (settings.empty() ? "" : ", ") + setting;
  tell("settings: " + (settings.empty() ? std::string("no QUANDREL_* variable set") : settings) + ": all read");
}

// prepareRun must come first, as the checks rely on the file names and the local switch it sets.
// It also installs exitCleanup, which therefore runs at the end of a check too.
void setupCheckMain() {
  prepareRun();
  checkSettings();
  checkQuestionFile();
  checkTimeLimits();
  checkBulletins();
  checkDropFile();
  if (check.playable && check.keepable) {
    tell("check passed: a caller can play and the top ten can be kept");
    platform::endProgram(0);
  }
  // With both flags down the line reads "check failed: no caller can play; the top ten cannot be
  // kept"; the semicolon appears only then.
  tell(std::string("check failed: ") + (check.playable ? "" : "no caller can play") +
       (!check.playable && !check.keepable ? "; " : "") + (check.keepable ? "" : "the top ten cannot be kept"));
  platform::endProgram(1);
}

}  // namespace

int runSetupCheck(const std::vector<std::string>& arguments, QuestionCheck questionCheck) {
  resetDoorRecords();
  // Built anew for each run, so both flags are true again and an earlier check in the same process
  // leaves nothing behind.
  check = Check{.questionCheck = questionCheck};
  const int exitCode = platform::runProgram(arguments, setupCheckMain, /*checkOnly=*/true);
  // A setting the platform refused has been named already.
  return exitCode == 0 ? 0 : 1;
}
