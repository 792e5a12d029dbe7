// The spine of the door: start-up, the run in its fixed order, the closing messages,
// and the exit procedure that runs once on every end.
#include "run/program.h"

#include <string>

#include "door_io/carrier.h"
#include "door_io/colour_writer.h"
#include "door_io/dual_output.h"
#include "door_io/key_input.h"
#include "door_state/call_clock.h"
#include "door_state/caller_record.h"
#include "door_state/run_state.h"
#include "game/question_file.h"
#include "game/quiz_loop.h"
#include "game/top_ten.h"
#include "game/top_ten_winner.h"
#include "platform/platform.h"
#include "run/call_log.h"
#include "run/command_line.h"
#include "run/drop_file.h"
#include "run/status_line.h"
#include "run/sysop_notes.h"
#include "run/time_limits.h"
#include "serial/port_release.h"
#include "serial/port_setup.h"
#include "serial/rings.h"
#include "share_file/io_checks.h"
#include "share_file/shared_text_status.h"

namespace {

// The exit procedure installed before exitCleanup, handed back when it has run.
platform::ExitProcedure previousExitProcedure = nullptr;

constexpr std::size_t boxWidth = 45;
constexpr char boxTopLeft = '\xC9', boxTopRight = '\xBB', boxBottomLeft = '\xC8',
               boxBottomRight = '\xBC', boxHorizontal = '\xCD', boxVertical = '\xBA';
constexpr ColourCode titleColour = colour::yellow;

CountedString boxBorder(char left, char right) {
  CountedString line;
  line.append(left);
  line.append(std::string(boxWidth, boxHorizontal));
  line.append(right);
  return line;
}

// The text padded to the box's width, the odd space on the right.
CountedString boxLine(std::string_view text) {
  // The text must not be longer than boxWidth, since the subtraction is unsigned and would wrap. A
  // text of 38 characters leaves 7 spaces: 3 on the left and 4 on the right.
  const std::size_t left = (boxWidth - text.size()) / 2;
  const std::size_t right = boxWidth - text.size() - left;
  CountedString line;
  line.append(boxVertical);
  line.append(std::string(left, ' '));
  line.append(text);
  line.append(std::string(right, ' '));
  line.append(boxVertical);
  return line;
}

// Must run after scanCommandLine: an empty base is how it knows that no /P path was given.
// topTenPathGiven is only cleared here; prepareRun has set it to true beforehand.
void nameTopTenFiles() {
  if (runState.topTenBase.empty()) {
    runState.topTenPathGiven = false;
    runState.topTenBase = CountedString("ZXQUANDR");
    runState.topTenExtension = CountedString(".TOP");
  } else {
    runState.topTenExtension = CountedString(".BBS");
  }
}

// Binds the file records to their names, so findDropFile and nameTopTenFiles have to come first.
// Both the door's run and the setup check open the files through these records.
void nameTextFiles() {
  assignShared(dropFile, runState.dropFileName);
  assignShared(topTenFile, plainBulletinName());
  assignShared(timeLimitFile, CountedString("ZXQUANDR.LMT"));
}

}  // namespace

// The order matters. The exit procedure goes in first, so that an end during start-up is cleaned
// up too; then come the defaults, then the command line that overrides them, and last the file
// names that depend on both.
void prepareRun() {
  // Kept before it is replaced, because exitCleanup has to hand it back.
  previousExitProcedure = platform::exitProcedure();
  platform::setExitProcedure(exitCleanup);
  platform::setHighIntensity();
  abortOutput = false;
  callerRecord.ansiColour = false;
  platform::setConsoleBreakCheck(/*on=*/false);
  runState.topTenPathGiven = true;
  runState.timeoutStreak = 0;
  runState.startSeconds = secondsOfDay();
  callerRecord.timeLimitMinutes = 0;
  platform::randomize();
  runState.quitRequested = false;
  runState.localMode = false;
  // Emptied, like localMode above, before the scan: scanCommandLine only sets these values and
  // never clears them.
  runState.topTenBase = CountedString();
  scanCommandLine(commandLineWords());
  findDropFile();
  nameTopTenFiles();
  runState.bannerText = CountedString(">>>>>>> QUANDREL FOR ZENTARIO BBS <<<<<<");
  runState.usageText = CountedString("ZXQUANDR /L /P C:\\ZX\\DISPLAY\\DORBUL1");
  nameTextFiles();
}

namespace {

void startUp() {
  prepareRun();
  warnOfBulletinProblems();
  openQuestionFile();
}

// readDropFile comes first because the steps after it use the caller record: the log names the
// caller, settleTimeLimit starts from the drop file's minutes, and the status line shows the name,
// security level and speed.
void meetCaller() {
  readDropFile();
  refuseUnplayableLocalRun();
  logCallStart();
  settleTimeLimit();
  runState.rightCount = 0;
  runState.wrongCount = 0;
  drawStatusLine();
}

void closeDown() {
  // Both counters may stand at 32767: their sum is taken in 32 bits.
  const int32_t answers = int32_t{runState.rightCount} + int32_t{runState.wrongCount};
  // Right and wrong answers count alike: 5 right and 15 wrong reach the top-ten check, 19 right
  // and none wrong do not.
  if (answers >= 20) {
    carrierCheck();
    checkTopTenWinner();
  }
  carrierCheck();
  showTitleBox();
  if (runState.timeoutStreak >= endingTimeoutStreak) {
    carrierCheck();
    writeColourLine("Try again when you have time to play the game!", colour::red, blinkOn);
  }
  // Tested apart from the time-out streak above, so a caller can be shown both messages.
  if (minutesLeft() <= endingMinutesLeft) {
    carrierCheck();
    writeColourLine("You have used all your allotted time!", colour::red, blinkOn);
  }
  carrierCheck();
  writeColourLine("Thank you for playing Quandrel!", colour::blue, blinkOff);
  if (!runState.localMode) writeColourLine("Returning to ZENTARIO.  Please stand by...", colour::blue, blinkOn);
  writeNewLine();
  closeQuestionFile();
  // The result is taken and dropped, so a failed close does not change how the run ends.
  ioResult();
  platform::setTextAttribute(platform::normalAttribute());
}

}  // namespace

// A run starts the same in a fresh process and in the next test of the same one.
void resetDoorRecords() {
  // These records are globals that outlive a run in the same process. prepareRun sets only some of
  // their fields again, so without this reset the rest, such as the security level, would carry
  // over from the run before.
  resetDriver();
  runState = RunState{};
  callerRecord = CallerRecord{};
  dropFile = SharedTextFile{};
  topTenFile = SharedTextFile{};
  timeLimitFile = SharedTextFile{};
  abortOutput = false;
  outputWindowBottom = platform::screenRows;
  lastKey = 0;
  previousExitProcedure = nullptr;
  resetSharedFiles();
  resetQuestionFile();
  resetTopTenList();
  resetTopTenLock();
}

int runQuandrel(const std::vector<std::string>& arguments) {
  resetDoorRecords();
  return platform::runProgram(arguments, quandrelMain);
}

// The normal path through a run. It can be left early at any step by platform::endProgram, as
// readDropFile does with exit code 1 when a non-local run has no drop file; exitCleanup then does
// the closing work that the later steps would have done.
void quandrelMain() {
  startUp();
  meetCaller();
  showTitleBox();
  showTopTenList(/*afterUpdate=*/false);
  runQuizLoop();
  closeDown();
  platform::endProgram(0);
}

// May run after any step from prepareRun on, so it can meet files that were never opened or are
// closed already: the drop file is closed once read, and closeDown closes the question file.
// Errors from these closes are therefore ignored.
void exitCleanup() {
  logCallEnd();
  closeIgnoringError(dropFile);
  closeQuestionFile();
  ioResult();
  closeIgnoringError(topTenFile);
  closeIgnoringError(timeLimitFile);

  // The window is narrowed to the bottom row so that clearing wipes the status line and leaves the
  // rest of the screen. The full window then returns, with the cursor one row above the bottom.
  setOutputWindow(platform::screenRows, platform::screenRows);
  platform::clearWindow();
  setOutputWindow(1, platform::screenRows);
  platform::setCursor(1, platform::screenRows - 1);
  platform::setTextColour(platform::pcColour::lightGrey);
  platform::setTextBackground(platform::pcColour::black);

  // readDropFile sets remoteCaller just before it starts the port, so a local run never touches
  // the serial port here.
  if (runState.remoteCaller) {
    // The transmit interrupt stops before its buffer is emptied.
    flushTransmit();
    flushReceive();
    closePort(/*restoreLine=*/true);
  }
  // Last, once this procedure's own work is done.
  platform::setExitProcedure(previousExitProcedure);
}

void showTitleBox() {
  writeColourLine(boxBorder(boxTopLeft, boxTopRight), titleColour, blinkOff);
  writeColourLine(boxLine(">>>>>>>>>>>> QUANDREL! <<<<<<<<<<<<"), titleColour, blinkOff);
  // Put together by hand because the text is not centred: 16 + 11 + 18 fills the 45 columns, where
  // boxLine would pad 17 on each side.
  CountedString version;
  version.append(boxVertical);
  version.append(std::string(16, ' '));
  version.append("Version 1.0");
  version.append(std::string(18, ' '));
  version.append(boxVertical);
  writeColourLine(version, titleColour, blinkOff);
  writeColourLine(boxLine("Quandrel Door For ZENTARIO!"), titleColour, blinkOff);
  writeColourLine(boxLine("A trivia quiz for one caller at a time"), titleColour, blinkOff);
  writeColourLine(boxLine("Written for ZENTARIO sysops and callers"), titleColour, blinkOff);
  writeColourLine(boxLine("Freeware - copy it and share it, 1994"), titleColour, blinkOff);
  writeColourLine(boxBorder(boxBottomLeft, boxBottomRight), titleColour, blinkOff);
}
