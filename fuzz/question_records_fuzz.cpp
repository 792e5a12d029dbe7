// The question file, whatever bytes it holds: opened, and every record read and shown
// as the quiz shows a question (its lines, its four answers).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "door_io/colour_writer.h"
#include "game/question_file.h"
#include "door_state/run_state.h"
#include "support/door_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  door_test::DoorRun door;
  door.writeFile("ZXQUANDR.DAT", std::string_view(reinterpret_cast<const char*>(data), size));
  runState.localMode = true;
  const int exitCode = door.runInProgram([] {
    openQuestionFile();
    for (int16_t i = 0; i <= runState.lastQuestionIndex && i < 64; ++i) {
      nextQuestion();
      for (const QuestionRecord::Line& line : currentQuestion.questionLines) {
        if (questionLineForm(line) == QuestionLineForm::text) writeColourLine(questionLineText(line), colour::cyan, blinkOff);
      }
      for (const QuestionRecord::Answer& answer : currentQuestion.answers) {
        writeColourLine(answerText(answer), colour::yellow, blinkOff);
      }
    }
    closeQuestionFile();
  });
  // 1 only for a file without one whole record.
  if (exitCode == 1 && size >= questionRecordSize) __builtin_trap();
  return 0;
}
