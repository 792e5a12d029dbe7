// Whole door runs in-process: a fresh test platform, a temporary current directory
// with the files a run needs, the run itself, and what it left behind (exit code,
// screen, the bytes written to DOS output, the files).
//
//   DoorRun door;
//   door.writeQuestionFile({sampleQuestion()});
//   door.writeDropFile(dropFileLines(localCaller()));
//   door.typeAtIdles({"N", "Q"});  // the colour question, then quit
//   EXPECT_EQ(door.run(), 0);
//   EXPECT_NE(door.screenText().find("Thank you for playing Quandrel!"), std::string::npos);
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "game/question_file.h"
#include "support/temp_dir.h"
#include "support/test_platform.h"

namespace door_test {

// One quiz question as the sysop writes it; answerKey is '1' to '4'.
struct Question {
  std::string line1;
  std::string line2;
  std::array<std::string, 4> answers;
  char answerKey = '1';
};

// The 247-byte record of a question: each text its length byte and its field, unused
// bytes zero; texts longer than their field are cut.
QuestionRecord questionRecord(const Question& question);
// A question whose right answer is `answerKey`; `n` makes its texts distinct.
Question sampleQuestion(int n = 1, char answerKey = '1');

// What a drop file says about the caller; the defaults describe a remote caller at
// 2400 bit/s on COM1 without ANSI colour, level 10, 30 minutes.
struct DropFileCaller {
  std::string line1 = "1";
  std::string name = "Jane Caller";
  std::string speed = "2400";  // line 5; "0" makes the run local
  std::string comPort = "1";
  std::string ansiColour = "FALSE";
  std::string securityLevel = "10";
  std::string minutes = "30";
  std::string openAtCallerSpeed = "TRUE";
  std::string portSpeed = "2400";
};
// The 20 lines of a drop file for `caller`.
std::vector<std::string> dropFileLines(const DropFileCaller& caller);
// A local caller (speed 0) with the other values of `caller`.
DropFileCaller localCaller(DropFileCaller caller = {});

class DoorRun {
 public:
  // Resets the test platform with `options` and every door record, and enters a
  // fresh temporary directory.
  explicit DoorRun(const platform::test::Options& options = {});
  DoorRun(const DoorRun&) = delete;
  DoorRun& operator=(const DoorRun&) = delete;

  const std::filesystem::path& directory() const { return directory_.path(); }

  // Files in the run's directory, byte for byte.
  void writeFile(const std::string& name, std::string_view bytes) const;
  // The file's bytes; the name is matched case-insensitively, as DOS names are.
  // Empty when it does not exist.
  std::string readFile(const std::string& name) const;
  bool fileExists(const std::string& name) const;

  // ZXQUANDR.DAT (or `name`) holding the questions' records, optionally followed by
  // `trailingBytes` bytes of a partial record.
  void writeQuestionFile(const std::vector<Question>& questions, std::size_t trailingBytes = 0,
                         const std::string& name = "ZXQUANDR.DAT") const;
  // The lines joined with CR LF, the last one ended as well.
  void writeDropFile(const std::vector<std::string>& lines, const std::string& name = "ZXDOORS.DAT") const;
  void writeTextFile(const std::string& name, const std::vector<std::string>& lines) const;

  // Types one entry of `keys` at each idle() from now on, one entry per wait pass, so
  // that every wait of the door (which first purges keys typed ahead) gets its key.
  // An entry may hold several codes, e.g. {'\0', 84} for Shift-F1.
  void typeAtIdles(std::vector<std::string> keys);

  // Runs the door with these arguments (the program name is added) and returns its
  // exit code.
  int run(const std::vector<std::string>& arguments = {});

  // Runs `body` as the program's main, on the platform as a run has it (so that
  // endProgram ends it), without installing the door's exit procedure; returns the
  // exit code. For tests of one unit that may end the program.
  int runInProgram(const std::function<void()>& body, const std::vector<std::string>& arguments = {});

  // Row 1-25 of the screen, its 80 characters.
  std::string row(int row) const;
  // All 25 rows, trailing spaces removed, each ended with '\n'.
  std::string screenText() const;
  // Every byte the door wrote through DOS character output.
  const std::string& dosOutput() const;
  // The DOS output with every escape sequence removed: what the reader of a plain
  // text transcript sees.
  std::string dosOutputWithoutAnsi() const;

 private:
  TempDir directory_;  // entered for the test, left and removed at its end
};

// Whether `text` contains `part`, for EXPECT_TRUE with a readable failure.
bool contains(std::string_view text, std::string_view part);
// The number of times `part` occurs in `text`.
std::size_t countOf(std::string_view text, std::string_view part);

}  // namespace door_test
