// The host BBS's drop file: found in the current directory, read line by line into
// the caller record; it settles whether the caller is local or on the serial port.
#include "run/drop_file.h"

#include <string>
#include <string_view>
#include <vector>

#include "common/low_bits.h"
#include "common/parse_number.h"
#include "door_state/caller_record.h"
#include "door_state/run_state.h"
#include "platform/platform.h"
#include "run/sysop_notes.h"
#include "serial/port_setup.h"
#include "share_file/io_checks.h"
#include "share_file/shared_text_file.h"
#include "share_file/shared_text_status.h"

SharedTextFile dropFile;

namespace {

constexpr std::size_t flagCapacity = 5;
// The speed's line: a text there that is no number makes the caller local.
constexpr int speedLine = 5;

int linesRead = 0;
int warningsGiven = 0;  // by the last read of the drop file

CountedString nextLine(std::size_t capacity = countedCapacity) {
  ++linesRead;
  return readLineOrHalt(dropFile, capacity);
}

// The sysop hears of a line the door uses whose text is no number: the file, the
// line, its text and what the door made of it (`madeOf`, for the value 0). An empty
// line says nothing but on the speed's line, where it decides local or remote.
void warnOfNoNumber(const CountedString& text, std::string_view madeOf) {
  if (text.empty() && linesRead != speedLine) return;
  ++warningsGiven;
  platform::logWarning(hostPathOf(runState.dropFileName.view()) + " line " + std::to_string(linesRead) + ": \"" +
                       shownToTheSysop(text.view()) + "\" is no number: " + std::string(madeOf));
}

// A number line; `madeOf` names what 0 means for a line the door uses (empty for the
// others, which it only keeps).
int32_t nextNumber(std::string_view madeOf = {}) {
  const CountedString text = trimSpaces(nextLine());
  if (!madeOf.empty() && !parseNumber(text.view()).ok) warnOfNoNumber(text, madeOf);
  return numberOrZero(text);
}

// Flag lines are neither trimmed nor upper-cased: TRUE anywhere in the first five
// characters, in capitals, is true.
bool nextFlag() { return nextLine(flagCapacity).view().find("TRUE") != std::string_view::npos; }

[[noreturn]] void haltWithoutDropFile() {
  platform::logFailure(
      "no drop file (ZXDOORS.DAT, ZXMAIN.DAT, ZXMESS.DAT or ZXFILE.DAT) in " + hostPathOf(".") +
      ": start the door through quandrel-run with the board's drop file, or give /L for a local game");
  platform::setTextColour(platform::pcColour::lightGrey);  // on the current background
  CountedString message("ZXDOORS.DAT not found!\r\nHalting!!!\r\nLocal Usage:\r\n");
  message.append(runState.usageText.view());
  message.append("\r\n");
  consoleWriteOrHalt(message.view());
  platform::endProgram(1);
}

void applyLocalDefaults() {
  callerRecord.name = CountedString("Local Usage");
  callerRecord.securityLevel = 10;
  runState.localMode = true;
  callerRecord.timeLimitMinutes = 20;
}

void readCallerLines() {
  CallerRecord& caller = callerRecord;
  linesRead = 0;
  caller.line1Value = lowSigned16(nextNumber("0: the status line is shown"));
  caller.name = nextLine();
  caller.line3Text = nextLine(14);
  caller.line4Text = nextLine(30);
  caller.callerSpeed = nextNumber("speed 0: a local caller");
  if (caller.callerSpeed == 0) runState.localMode = true;
  caller.comPort = lowUnsigned8(nextNumber("COM port 0, which no caller can be on"));
  caller.line7Value = lowSigned16(nextNumber());
  caller.line8Value = nextNumber();
  caller.line9Text = nextLine();
  caller.ansiColour = nextFlag();
  caller.securityLevel = lowSigned16(nextNumber("security level 0"));
  caller.line12Value = lowSigned16(nextNumber());
  caller.line13Value = lowSigned16(nextNumber());
  caller.timeLimitMinutes = lowSigned16(nextNumber("0 minutes: none given (the time-limit table or 10 minutes)"));
  caller.line15Value = nextNumber();
  caller.line16Value = nextNumber();
  nextLine(flagCapacity);  // lines 17 and 18 carry nothing the door uses
  nextLine(flagCapacity);
  caller.openAtCallerSpeed = nextFlag();
  caller.portSpeed = nextNumber(caller.openAtCallerSpeed ? "" : "port speed 0");
}

}  // namespace

void findDropFile() {
  // Each node's drop file may be in its own directory (QUANDREL_NODE_DIR).
  platform::setNodeFileNames(std::vector<std::string>(dropFileNames.begin(), dropFileNames.end()));
  runState.dropFileName = CountedString(dropFileNames[0]);
  for (const std::string_view name : dropFileNames) {
    if (platform::findEntry(name) == 0) {
      runState.dropFileName = CountedString(name);
      return;
    }
  }
}

bool readCallerFromDropFile() {
  warningsGiven = 0;
  openRead(dropFile);
  if (ioResult() != 0) return false;
  if (runState.localMode) {
    ++warningsGiven;
    platform::logWarning(hostPathOf(runState.dropFileName.view()) +
                         ": a drop file, found and used although the local switch was given: it alone says "
                         "who the caller is; remove it for a local game");
  }
  // From here the drop file alone decides local or remote.
  runState.localMode = false;
  readCallerLines();
  closeIgnoringError(dropFile);
  return true;
}

int dropFileWarnings() { return warningsGiven; }

void readDropFile() {
  if (!readCallerFromDropFile()) {
    if (!runState.localMode) haltWithoutDropFile();
    applyLocalDefaults();
  }
  runState.remoteCaller = !runState.localMode;
  if (runState.remoteCaller) startRemotePort(callerRecord.comPort, portSpeedToUse());
}

uint16_t portSpeedToUse() {
  return lowUnsigned16(callerRecord.openAtCallerSpeed ? callerRecord.callerSpeed : callerRecord.portSpeed);
}

CountedString trimSpaces(const CountedString& text) {
  std::string_view view = text.view();
  while (!view.empty() && view.front() == ' ') view.remove_prefix(1);
  while (!view.empty() && view.back() == ' ') view.remove_suffix(1);
  return CountedString(view);
}

int32_t numberOrZero(const CountedString& text) { return parseNumber(text.view()).value; }
