/*
 * Builds two tab-separated lines for the call log, one at the start of a call and one at its end,
 * both carrying the same caller fields. The values are read from the shared caller record and run
 * state when each line is built, so the two can differ if the record changed during the call. The
 * start must be logged first: it sets the flag without which the end writes nothing.
 */
#include "run/call_log.h"

#include <string>
#include <string_view>

#include "game/quiz_loop.h"
#include "game/top_ten.h"
#include "platform/platform.h"
#include "door_state/call_clock.h"
#include "door_state/caller_record.h"
#include "door_state/run_state.h"
#include "run/sysop_notes.h"

namespace {

// A text of the door's as one field of the log; "-" when it is empty.
std::string fieldText(std::string_view text) { return text.empty() ? "-" : shownToTheSysop(text); }

std::string callerFields() {
  std::string fields = "name=" + fieldText(callerRecord.name.view());
  // Both branches write the same four keys in the same order, so a local line has as many fields
  // as a remote one.
  if (runState.remoteCaller) {
    fields += "\tcaller=remote\tport=COM" + std::to_string(callerRecord.comPort) +
              "\tspeed=" + std::to_string(callerRecord.callerSpeed) + "\tcharset=" +
              std::string(platform::callerCharacterSet(callerRecord.comPort));
  } else {
    fields += "\tcaller=local\tport=-\tspeed=-\tcharset=cp437";
  }
  return fields;
}

// The first match wins, so the order of the tests decides what is logged when several causes hold.
std::string howTheCallEnded(const platform::ProgramEnding& ending) {
  switch (runState.callEnd) {
    case CallEnd::carrierLost:
      return "carrier-lost";
    case CallEnd::sysopReturnedCaller:
      return "sysop-returned-caller";
    case CallEnd::sysopHungUp:
      return "sysop-hung-up";
    case CallEnd::none:
      break;
  }
  // Tested before the exit code because SIGHUP ends the run with 0, which would otherwise pass for
  // a quit or a normal end.
  if (ending.bySignal) return "signal";
  // Must precede the general test, which would log this as "error-255".
  if (ending.exitCode == 255) return "ctrl-c";
  if (ending.exitCode != 0) return "error-" + std::to_string(ending.exitCode);
  if (runState.quitRequested) return "quit";
  if (runState.timeoutStreak >= endingTimeoutStreak) return runState.remoteCaller ? "time-outs-hung-up" : "time-outs";
  if (minutesLeft() <= endingMinutesLeft) return "time-up";
  return "normal";
}

}  // namespace

void logCallStart() {
  runState.callStartLogged = true;
  platform::logCallLine("start\t" + callerFields());
}

void logCallEnd() {
  // A run that ended before its call began has told why in its error line.
  if (!runState.callStartLogged) return;
  // Taken once, so that the end and exit fields describe the same ending.
  const platform::ProgramEnding ending = platform::programEnding();
  std::string line = "end\t" + callerFields();
  line += std::string("\tcolour=") + (callerRecord.ansiColour ? "ansi" : "plain");
  line += "\tright=" + std::to_string(runState.rightCount) + "\twrong=" + std::to_string(runState.wrongCount);
  line += "\tpercent=" + std::to_string(percentageRight(runState.rightCount, runState.wrongCount));
  line += "\tminutes=" + std::to_string(minutesUsed());
  line += "\tend=" + howTheCallEnded(ending) + "\texit=" + std::to_string(ending.exitCode);
  // Place 0 means no place in the top ten and is logged as "-".
  line += "\tplace=" + (runState.topTenPlace == 0 ? std::string("-") : std::to_string(runState.topTenPlace));
  platform::logCallLine(line);
}
