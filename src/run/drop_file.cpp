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
#include "serial/port_setup.h"
#include "share_file/io_checks.h"
#include "share_file/shared_text_file.h"
#include "share_file/shared_text_status.h"

SharedTextFile dropFile;

namespace {

constexpr std::size_t flagCapacity = 5;

CountedString nextLine(std::size_t capacity = countedCapacity) { return readLineOrHalt(dropFile, capacity); }

int32_t nextNumber() { return numberOrZero(trimSpaces(nextLine())); }

// Flag lines are neither trimmed nor upper-cased: TRUE anywhere in the first five
// characters, in capitals, is true.
bool nextFlag() { return nextLine(flagCapacity).view().find("TRUE") != std::string_view::npos; }

[[noreturn]] void haltWithoutDropFile() {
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
  caller.line1Value = lowSigned16(nextNumber());
  caller.name = nextLine();
  caller.line3Text = nextLine(14);
  caller.line4Text = nextLine(30);
  caller.callerSpeed = nextNumber();
  if (caller.callerSpeed == 0) runState.localMode = true;
  caller.comPort = lowUnsigned8(nextNumber());
  caller.line7Value = lowSigned16(nextNumber());
  caller.line8Value = nextNumber();
  caller.line9Text = nextLine();
  caller.ansiColour = nextFlag();
  caller.securityLevel = lowSigned16(nextNumber());
  caller.line12Value = lowSigned16(nextNumber());
  caller.line13Value = lowSigned16(nextNumber());
  caller.timeLimitMinutes = lowSigned16(nextNumber());
  caller.line15Value = nextNumber();
  caller.line16Value = nextNumber();
  nextLine(flagCapacity);  // lines 17 and 18 carry nothing the door uses
  nextLine(flagCapacity);
  caller.openAtCallerSpeed = nextFlag();
  caller.portSpeed = nextNumber();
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

void readDropFile() {
  openRead(dropFile);
  if (ioResult() != 0) {
    if (!runState.localMode) haltWithoutDropFile();
    applyLocalDefaults();
  } else {
    // From here the drop file alone decides local or remote.
    runState.localMode = false;
    readCallerLines();
    closeIgnoringError(dropFile);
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
