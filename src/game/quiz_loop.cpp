#include "game/quiz_loop.h"

#include <cstdint>
#include <string>

#include "common/parse_number.h"
#include "door_io/carrier.h"
#include "door_io/colour_writer.h"
#include "door_io/dual_output.h"
#include "door_io/hang_up.h"
#include "door_io/key_input.h"
#include "door_state/call_clock.h"
#include "door_state/run_state.h"
#include "game/question_file.h"
#include "game/time_used.h"
#include "platform/platform.h"

namespace {

constexpr std::size_t answerColumnWidth = 36;
constexpr std::size_t dashCount = 50;
// The loop asks again while the time-out streak is at most this; a remote caller
// whose streak reached it when the loop ends is hung up.
constexpr uint8_t maxTimeoutStreak = endingTimeoutStreak - 1;

// NOTE: a counter stops at 32767 rather than wrap: a caller who streams answers
// without waiting must not see a negative count or reach a percentage above 100.
void countUp(int16_t& counter) {
  if (counter < INT16_MAX) counter = static_cast<int16_t>(counter + 1);
}

void writeDashes() {
  for (std::size_t i = 0; i < dashCount; ++i) writeColour("-", colour::plain, blinkOff);
  writeNewLine();
}

void writeQuestionLine(const QuestionRecord::Line& line) {
  switch (questionLineForm(line)) {
    case QuestionLineForm::hidden: break;
    case QuestionLineForm::blank: writeNewLine(); break;
    case QuestionLineForm::text: writeColourLine(questionLineText(line), colour::magenta, blinkOff); break;
  }
}

CountedString answerChoice(int number) {
  CountedString choice("<");
  choice.append(static_cast<char>('0' + number));
  choice.append("> ");
  choice.append(answerText(currentQuestion.answers[number - 1]).view());
  return choice;
}

void showQuestion() {
  // One abort key skips the rest of one screen, not the rest of the run.
  resumeOutput();
  writeColourLine(runState.bannerText, colour::white, blinkOff);
  showTimeUsed();
  writeDashes();
  writeColour(padToAnswerColumn("RIGHT: " + decimalText(runState.rightCount)), colour::white, blinkOff);
  writeColourLine(CountedString("WRONG: " + decimalText(runState.wrongCount)), colour::red, blinkOff);
  writeDashes();
  writeNewLine();
  writeColourLine("QUESTION:", colour::cyan, blinkOff);
  writeQuestionLine(currentQuestion.questionLines[0]);
  writeQuestionLine(currentQuestion.questionLines[1]);
  writeNewLine();
  writeColour(padToAnswerColumn(answerChoice(1).view()), colour::magenta, blinkOff);
  writeColourLine(answerChoice(2), colour::magenta, blinkOff);
  writeColour(padToAnswerColumn(answerChoice(3).view()), colour::magenta, blinkOff);
  writeColourLine(answerChoice(4), colour::magenta, blinkOff);
  writeNewLine();
  // A caller who skipped the screen still sees where to answer.
  resumeOutput();
  writeColour("Enter Answer: [1,2,3,4,<Q>uit to ZENTARIO]? ", colour::yellow, blinkOff);
}

bool keepAsking() {
  if (runState.quitRequested) return false;
  carrierCheck();
  if (minutesLeft() <= endingMinutesLeft) return false;
  return runState.timeoutStreak <= maxTimeoutStreak;
}

void judgeAnswer(uint8_t key) {
  if (key == 'Q') runState.quitRequested = true;
  const char echoed = static_cast<char>(key);
  writeColourLine(CountedString(std::string_view(&echoed, 1)), colour::blue, blinkOff);
  writeNewLine();
  if (key != 0) runState.timeoutStreak = 0;
  // NOTE: only a key the caller pressed can be right: a time-out (key 0) on a record
  // whose key byte is 0, or Q on one whose key byte is "Q", is not scored as right.
  const bool answered = key != 0 && !runState.quitRequested;
  if (answered && echoed == currentQuestion.answerKey) {
    countUp(runState.rightCount);
    writeColourLine("You are right!", colour::white, blinkOn);
  } else if (runState.quitRequested) {
    return;
  } else if (key == 0) {
    writeColourLine("Timed Out!", colour::red, blinkOn);
    runState.timeoutStreak = static_cast<uint8_t>(runState.timeoutStreak + 1);
    countUp(runState.wrongCount);
  } else {
    writeColourLine("Sorry, you are wrong!", colour::red, blinkOff);
    countUp(runState.wrongCount);
  }
  writeNewLine();
}

}  // namespace

CountedString padToAnswerColumn(std::string_view text) {
  CountedString padded(text);
  while (padded.length < answerColumnWidth) padded.append(' ');
  return padded;
}

void runQuizLoop() {
  questionPosition = static_cast<int16_t>(
      platform::randomBelow(static_cast<uint32_t>(runState.lastQuestionIndex + 1)));
  while (keepAsking()) {
    nextQuestion();
    carrierCheck();
    showQuestion();
    judgeAnswer(waitForAnswerKey("1234Q"));
  }
  if (runState.timeoutStreak >= maxTimeoutStreak && !runState.localMode) hangUp();
}

uint8_t waitForAnswerKey(const CountedString& validKeys) {
  // After a time-out lastKey is 0, not the last ignored key.
  lastKey = waitForKey(validKeys.view(), runState.answerTimeoutSeconds);
  return lastKey;
}
