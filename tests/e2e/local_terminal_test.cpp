// The real door in a pseudo-terminal, run by the sysop with /L: what the terminal
// shows, what the door takes from the keyboard, and that the terminal is given back
// as it was found however the door ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "platform/tty/signal_handlers.h"
#include "platform/tty/terminal.h"
#include "support/door_run.h"
#include "support/door_texts.h"
#include "support/loopback.h"
#include "support/named_cases.h"
#include "support/program_run.h"
#include "support/pty_session.h"
#include "support/temp_dir.h"

namespace {

using test_support::PrintTo;

// Started with QTEST_E2E_ROLE set, this test program becomes a program that takes
// the terminal and then either never looks at its signals, as a door caught in a loop
// would ("stuck"), or leaves through exit() without giving the terminal back ("exits").
const bool helperProgramRan = [] {
  const char* role = std::getenv("QTEST_E2E_ROLE");
  if (role == nullptr) return false;
  tty::installSignalHandlers();
  static const pc::TextCells blankScreen{};
  if (!tty::startTerminal(pc::ScreenView{.cells = &blankScreen})) _exit(3);
  if (std::string_view(role) == "exits") std::exit(7);
  for (;;) pause();
}();

using pty_test::PtyOptions;
using pty_test::PtySession;
using std::chrono::milliseconds;

constexpr milliseconds startTimeout{10000};
constexpr milliseconds endTimeout{10000};

using door_texts::colourQuestion;
using door_texts::answerPrompt;

class LocalTerminal : public testing::Test {
 protected:
  PtyOptions localRun(const std::string& terminal = "xterm-256color") const {
    PtyOptions options;
    options.arguments = {(test_support::buildDirectory() / "quandrel").string(), "/L"};
    options.workingDirectory = directory_.path().string();
    options.setEnvironment = {{"QUANDREL_SCREEN", "tty"}, {"TERM", terminal}};
    options.unsetEnvironment = {"QUANDREL_COM1", "QUANDREL_COM2", "QUANDREL_COM3", "QUANDREL_COM4",
                                "QUANDREL_DISPLAY", "QUANDREL_ANSI_SYS", "ESCDELAY"};
    return options;
  }

  void provideQuestionFile() const {
    const std::filesystem::path questions = test_support::buildDirectory() / "data" / "ZXQUANDR.DAT";
    ASSERT_TRUE(std::filesystem::exists(questions)) << questions;
    std::filesystem::copy_file(questions, directory_.file("ZXQUANDR.DAT"));
  }

  static void expectTerminalGivenBack(const PtySession& session) {
    EXPECT_EQ(pty_test::modeDifferences(session.modesBeforeStart(), session.terminalModes()), "");
    EXPECT_EQ(session.sttyAll(), session.sttyBeforeStart());
  }

  enum class Modes { asFound, changed };
  // Waits until the terminal's modes are as they were before the start, or until they
  // are not.
  static bool waitForModes(PtySession& session, Modes wanted) {
    return session.waitForScreen(
        [&](const pty_test::TerminalModel&) {
          const bool asFound = pty_test::modeDifferences(session.modesBeforeStart(), session.terminalModes()).empty();
          return asFound == (wanted == Modes::asFound);
        },
        startTimeout);
  }

  static void expectTerminalTaken(const PtySession& session) {
    const termios now = session.terminalModes();
    EXPECT_EQ(now.c_lflag & (ICANON | ECHO | ISIG), 0u) << "the door reads keys raw";
  }

  TempDir directory_;
};

TEST_F(LocalTerminal, MissingQuestionFileIsReportedAndTheTerminalGivenBack) {
  PtySession session(localRun());
  ASSERT_TRUE(session.started()) << session.error();
  EXPECT_TRUE(session.waitForScreenText(door_texts::dataFileNotFound, startTimeout)) << session.output();
  const auto status = session.waitForExit(endTimeout);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 1);
  expectTerminalGivenBack(session);
  // The message stays in view, the shell's cursor below it.
  const int messageRow = session.screen().lastRowWith(door_texts::dataFileNotFound);
  ASSERT_GT(messageRow, 0);
  EXPECT_GT(session.screen().cursorRow(), messageRow);
  EXPECT_TRUE(session.screen().cursorVisible());
}

struct EndSignalCase {
  const char* name;
  int signalNumber;
  int exitCode = 0;
};

class LocalTerminalEndSignal : public LocalTerminal, public testing::WithParamInterface<EndSignalCase> {};

// SIGHUP, which a front end sends when the caller drops, ends the run as a lost
// carrier does (0); SIGTERM and SIGINT with 128 + the signal.
TEST_P(LocalTerminalEndSignal, EndsWithTheSignalsCodeAndGivesTheTerminalBack) {
  ASSERT_NO_FATAL_FAILURE(provideQuestionFile());
  PtySession session(localRun());
  ASSERT_TRUE(session.started()) << session.error();
  ASSERT_TRUE(session.waitForPrompt(colourQuestion, startTimeout)) << session.output();
  expectTerminalTaken(session);
  ASSERT_TRUE(session.sendSignal(GetParam().signalNumber));
  const auto status = session.waitForExit(endTimeout);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->exited) << "killed by signal " << status->signal;
  EXPECT_EQ(status->code, GetParam().exitCode);
  expectTerminalGivenBack(session);
  EXPECT_TRUE(session.screen().cursorVisible());
}

INSTANTIATE_TEST_SUITE_P(Signals, LocalTerminalEndSignal,
                         testing::Values(EndSignalCase{"Term", SIGTERM, 128 + SIGTERM},
                                         EndSignalCase{"Hangup", SIGHUP, 0},
                                         EndSignalCase{"Interrupt", SIGINT, 128 + SIGINT}),
                         test_support::caseName);

class LocalTerminalCrash : public LocalTerminal, public testing::WithParamInterface<EndSignalCase> {};

TEST_P(LocalTerminalCrash, GivesTheTerminalBackAndDiesOfTheSignal) {
  ASSERT_NO_FATAL_FAILURE(provideQuestionFile());
  PtySession session(localRun());
  ASSERT_TRUE(session.started()) << session.error();
  ASSERT_TRUE(session.waitForPrompt(colourQuestion, startTimeout)) << session.output();
  expectTerminalTaken(session);
  ASSERT_TRUE(session.sendSignal(GetParam().signalNumber));
  const auto status = session.waitForExit(endTimeout);
  ASSERT_TRUE(status.has_value());
  EXPECT_FALSE(status->exited);
  EXPECT_EQ(status->signal, GetParam().signalNumber);
  expectTerminalGivenBack(session);
  EXPECT_TRUE(session.screen().cursorVisible());
}

INSTANTIATE_TEST_SUITE_P(Signals, LocalTerminalCrash,
                         testing::Values(EndSignalCase{"Segfault", SIGSEGV}, EndSignalCase{"Abort", SIGABRT}),
                         test_support::caseName);

// The terminals a sysop runs the door in, each with the bytes it sends for Shift-F1.
struct TerminalCase {
  const char* name;
  const char* term;
  std::string shiftF1;
};

const auto terminals = testing::Values(TerminalCase{"Xterm", "xterm-256color", "\x1b[1;2P"},
                                       TerminalCase{"LinuxConsole", "linux", "\x1b[25~"},
                                       TerminalCase{"Screen", "screen", "\x1b[1;2P"},
                                       TerminalCase{"Tmux", "tmux-256color", "\x1b[1;2P"});

class LocalTerminalKind : public LocalTerminal, public testing::WithParamInterface<TerminalCase> {};

TEST_P(LocalTerminalKind, ShiftF1FromTheTerminalEndsTheRunWithCode1) {
  ASSERT_NO_FATAL_FAILURE(provideQuestionFile());
  PtySession session(localRun(GetParam().term));
  ASSERT_TRUE(session.started()) << session.error();
  ASSERT_TRUE(session.waitForPrompt(colourQuestion, startTimeout)) << session.output();
  session.send(GetParam().shiftF1);
  const auto status = session.waitForExit(endTimeout);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 1);
  expectTerminalGivenBack(session);
}

// The count of answers on the screen: "RIGHT: r" and "WRONG: w".
int answersShown(const pty_test::TerminalModel& screen) {
  const int row = screen.lastRowWith(door_texts::rightCount);
  if (row == 0) return -1;
  const std::string text = screen.rowText(row);
  const size_t right = text.find(door_texts::rightCount);
  const size_t wrong = text.find(door_texts::wrongCount);
  if (wrong == std::string::npos) return -1;
  return std::atoi(text.c_str() + right + 7) + std::atoi(text.c_str() + wrong + 7);
}

TEST_P(LocalTerminalKind, AWholeLocalGameInColour) {
  ASSERT_NO_FATAL_FAILURE(provideQuestionFile());
  PtySession session(localRun(GetParam().term));
  ASSERT_TRUE(session.started()) << session.error();
  ASSERT_TRUE(session.waitForPrompt(colourQuestion, startTimeout)) << session.output();
  size_t mark = session.output().size();
  session.send("y");
  for (const char* answer : {"1", "2", "3"}) {
    ASSERT_TRUE(session.waitForPrompt(answerPrompt, endTimeout, mark)) << session.output();
    mark = session.output().size();
    session.send(answer);
  }
  ASSERT_TRUE(session.waitForPrompt(answerPrompt, endTimeout, mark)) << session.output();
  EXPECT_EQ(answersShown(session.screen()), 3);
  session.send("q");
  const auto status = session.waitForExit(endTimeout);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0);

  const pty_test::TerminalModel& screen = session.screen();
  const int thanksRow = screen.lastRowWith(door_texts::thanks);
  ASSERT_GT(thanksRow, 0) << session.output();
  EXPECT_GT(screen.cursorRow(), thanksRow);
  for (const char* boxCharacter : {"╔", "═", "╗", "║", "╚", "╝"}) {
    EXPECT_NE(session.output().find(boxCharacter), std::string::npos) << boxCharacter;
  }
  // The closing title box, drawn with its box characters, in bright yellow.
  const int topRow = screen.lastRowWith("╔═════");
  ASSERT_GT(topRow, 0);
  ASSERT_LT(topRow, thanksRow);
  int column = 1;
  while (column <= screen.columns() && screen.cell(topRow, column).glyph != U'╔') ++column;
  ASSERT_LE(column, screen.columns());
  EXPECT_EQ(screen.cell(topRow, column).foreground, 11) << "bright yellow";
  EXPECT_EQ(screen.cell(topRow, column + 46).glyph, U'╗');
  EXPECT_EQ(screen.cell(topRow + 7, column).glyph, U'╚');
  EXPECT_EQ(screen.cell(topRow + 7, column + 46).glyph, U'╝');
  expectTerminalGivenBack(session);
}

INSTANTIATE_TEST_SUITE_P(Terminals, LocalTerminalKind, terminals,
                         test_support::caseName);

// The answer echoed after the last answer prompt above the cursor's row.
std::string lastAnswerEchoed(const pty_test::TerminalModel& screen) {
  for (int row = screen.cursorRow() - 1; row >= 1; --row) {
    const std::string text = screen.rowText(row);
    const size_t prompt = text.find(answerPrompt);
    if (prompt == std::string::npos) continue;
    const std::string after = text.substr(prompt + answerPrompt.size());
    return after.substr(0, after.find_last_not_of(' ') + 1);
  }
  return "(no answer prompt)";
}

// Alt-3 and Alt-Q reach the door as extended keys, which it ignores: they neither
// answer the question nor quit the game.
TEST_F(LocalTerminal, AltKeysNeitherAnswerNorQuit) {
  ASSERT_NO_FATAL_FAILURE(provideQuestionFile());
  PtySession session(localRun());
  ASSERT_TRUE(session.started()) << session.error();
  ASSERT_TRUE(session.waitForPrompt(colourQuestion, startTimeout)) << session.output();
  size_t mark = session.output().size();
  session.send("n");
  ASSERT_TRUE(session.waitForPrompt(answerPrompt, endTimeout, mark)) << session.output();
  mark = session.output().size();
  // Each Alt key comes in one write with the answer after it, so the door sees them
  // before the answer.
  session.send("\x1b" "31");
  ASSERT_TRUE(session.waitForPrompt(answerPrompt, endTimeout, mark)) << session.output().substr(mark);
  EXPECT_EQ(answersShown(session.screen()), 1);
  EXPECT_EQ(lastAnswerEchoed(session.screen()), "1");
  mark = session.output().size();
  session.send("\x1bq\x1bQ2");
  ASSERT_TRUE(session.waitForPrompt(answerPrompt, endTimeout, mark)) << session.output().substr(mark);
  EXPECT_EQ(answersShown(session.screen()), 2);
  EXPECT_EQ(lastAnswerEchoed(session.screen()), "2");
  session.send("q");
  const auto status = session.waitForExit(endTimeout);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 0);
  expectTerminalGivenBack(session);
}

TEST_F(LocalTerminal, AResizeRedrawsTheWholeScreen) {
  ASSERT_NO_FATAL_FAILURE(provideQuestionFile());
  PtySession session(localRun());
  ASSERT_TRUE(session.started()) << session.error();
  ASSERT_TRUE(session.waitForPrompt(colourQuestion, startTimeout)) << session.output();
  const std::string before = session.screen().rowText(25);
  const size_t mark = session.output().size();
  // Nothing else changes while the door waits: output after the mark is the redraw.
  ASSERT_TRUE(session.sendSignal(SIGWINCH));
  ASSERT_TRUE(session.waitForPrompt(colourQuestion, startTimeout, mark)) << session.output().substr(mark);
  EXPECT_NE(session.output().find("\x1b[2J", mark), std::string::npos);
  EXPECT_NE(session.output().find("Top Ten Review", mark), std::string::npos);
  EXPECT_EQ(session.screen().rowText(25), before);
  session.send("\x1b[1;2P");
  ASSERT_TRUE(session.waitForExit(endTimeout).has_value());
  expectTerminalGivenBack(session);
}

const std::string tooSmallLine =
    "quandrel: the terminal is 80 x 24; the screen needs 80 x 25 and is cut off until the terminal grows\n";

// At 80 x 24 the status line on row 25 cannot be seen: the door says so on standard
// error, once, and draws the whole screen, status line included, when the terminal
// grows.
TEST_F(LocalTerminal, ATerminalTooSmallIsToldAndGrowingItShowsTheStatusLine) {
  ASSERT_NO_FATAL_FAILURE(provideQuestionFile());
  PtyOptions options = localRun();
  options.rows = 24;
  options.standardErrorApart = true;
  PtySession session(options);
  ASSERT_TRUE(session.started()) << session.error();
  ASSERT_TRUE(session.waitForPrompt(colourQuestion, startTimeout)) << session.output();
  EXPECT_EQ(session.standardError(), tooSmallLine);
  EXPECT_FALSE(session.screen().contains("Security:"));

  const size_t mark = session.output().size();
  session.resize(25, 80);
  ASSERT_TRUE(session.waitForScreen(
      [](const pty_test::TerminalModel& screen) {
        const std::string status = screen.rowText(25);
        return status.find("User:") == 0 && status.find("Security:") != std::string::npos &&
               status.find("Baud:") != std::string::npos;
      },
      startTimeout, mark))
      << session.output().substr(mark);
  EXPECT_TRUE(session.screen().contains("Top Ten Review"));
  ASSERT_TRUE(session.waitForPrompt(colourQuestion, startTimeout));

  session.send("\x1b[1;2P");
  const auto status = session.waitForExit(endTimeout);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 1);
  EXPECT_EQ(session.standardError(), tooSmallLine) << "said once";
  // Given back as found but for the size, which the resize changed.
  EXPECT_EQ(pty_test::modeDifferences(session.modesBeforeStart(), session.terminalModes()), "");
  std::string sttyBefore = session.sttyBeforeStart();
  const std::string sizeBefore = "rows 24; columns 80;", sizeAfter = "rows 25; columns 80;";
  ASSERT_NE(sttyBefore.find(sizeBefore), std::string::npos) << sttyBefore;
  sttyBefore.replace(sttyBefore.find(sizeBefore), sizeBefore.size(), sizeAfter);
  EXPECT_EQ(session.sttyAll(), sttyBefore);
}

// With standard error on the terminal, the line comes before the screen takes the
// terminal, while the terminal still turns a line feed into a new line.
TEST_F(LocalTerminal, TheTooSmallLineComesBeforeTheScreen) {
  ASSERT_NO_FATAL_FAILURE(provideQuestionFile());
  PtyOptions options = localRun();
  options.rows = 24;
  PtySession session(options);
  ASSERT_TRUE(session.started()) << session.error();
  ASSERT_TRUE(session.waitForPrompt(colourQuestion, startTimeout)) << session.output();
  std::string onTheTerminal = tooSmallLine;
  onTheTerminal.insert(onTheTerminal.size() - 1, "\r");
  EXPECT_EQ(session.output().find(onTheTerminal), 0u) << session.output().substr(0, 200);
  session.send("\x1b[1;2P");
  ASSERT_TRUE(session.waitForExit(endTimeout).has_value());
  expectTerminalGivenBack(session);
}

TEST_F(LocalTerminal, WithTheScreenOffOnlyTheLogLinesReachTheTerminal) {
  PtyOptions options = localRun();
  options.setEnvironment = {{"QUANDREL_SCREEN", "none"}, {"TERM", "xterm-256color"}};
  PtySession session(options);
  ASSERT_TRUE(session.started()) << session.error();
  const auto status = session.waitForExit(endTimeout);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 1);  // no question file
  // No screen is drawn; what the screen would have shown goes to standard error,
  // which is this terminal too.
  const std::string output = session.output();
  EXPECT_EQ(output.find("quandrel: " + door_texts::dataFileNotFound + "\r\nquandrel: error: ZXQUANDR.DAT: "), 0u)
      << output;
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 2) << output;
  expectTerminalGivenBack(session);
}

// The state letter of a process in /proc: R, S, T (stopped), ...
char processState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
}

TEST_F(LocalTerminal, AStopGivesTheTerminalBackAndContinuingTakesItAgain) {
  ASSERT_NO_FATAL_FAILURE(provideQuestionFile());
  PtyOptions options = localRun();
  options.asForegroundJob = true;
  PtySession session(options);
  ASSERT_TRUE(session.started()) << session.error();
  ASSERT_TRUE(session.waitForPrompt(colourQuestion, startTimeout)) << session.output();
  const pid_t door = session.foregroundGroup();
  ASSERT_GT(door, 0);
  ASSERT_NE(door, session.pid());

  ASSERT_TRUE(session.signalForeground(SIGTSTP));
  ASSERT_TRUE(waitForModes(session, Modes::asFound)) << "modes while stopped: "
                                           << pty_test::modeDifferences(session.modesBeforeStart(),
                                                                        session.terminalModes());
  EXPECT_EQ(processState(door), 'T');
  EXPECT_EQ(session.sttyAll(), session.sttyBeforeStart());

  const size_t mark = session.output().size();
  ASSERT_TRUE(session.signalForeground(SIGCONT));
  ASSERT_TRUE(waitForModes(session, Modes::changed));
  expectTerminalTaken(session);
  // Drawn again from scratch, and the keyboard works as before.
  ASSERT_TRUE(session.waitForPrompt(colourQuestion, startTimeout, mark)) << session.output().substr(mark);
  session.send("\x1b[1;2P");
  const auto status = session.waitForExit(endTimeout);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 1);
  expectTerminalGivenBack(session);
}

// True while `signalNumber` waits to be delivered to the process (two of the same
// signal sent before the first is taken count as one).
bool signalPending(pid_t pid, int signalNumber) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  const unsigned long long bit = 1ull << (signalNumber - 1);
  while (std::getline(status, line)) {
    if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) {
      if ((std::stoull(line.substr(7), nullptr, 16) & bit) != 0) return true;
    }
  }
  return false;
}

PtyOptions helperRun(const std::string& role, const std::filesystem::path& directory) {
  PtyOptions options;
  std::error_code error;
  options.arguments = {std::filesystem::read_symlink("/proc/self/exe", error).string()};
  options.workingDirectory = directory.string();
  options.setEnvironment = {{"QTEST_E2E_ROLE", role}, {"QUANDREL_SCREEN", "tty"}, {"TERM", "xterm-256color"}};
  return options;
}

TEST_F(LocalTerminal, ExitWithoutStoppingTheTerminalStillGivesItBack) {
  PtySession session(helperRun("exits", directory_.path()));
  ASSERT_TRUE(session.started()) << session.error();
  const auto status = session.waitForExit(endTimeout);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 7);
  EXPECT_NE(session.output().find("\x1b[2J"), std::string::npos) << "the terminal was taken";
  expectTerminalGivenBack(session);
  EXPECT_TRUE(session.screen().cursorVisible());
}

TEST_F(LocalTerminal, ASecondEndSignalToAStuckProgramEndsItWithTheTerminalGivenBack) {
  PtySession session(helperRun("stuck", directory_.path()));
  ASSERT_TRUE(session.started()) << session.error();
  ASSERT_TRUE(waitForModes(session, Modes::changed)) << session.output();
  ASSERT_TRUE(session.sendSignal(SIGTERM));
  ASSERT_TRUE(session.waitForScreen(
      [&](const pty_test::TerminalModel&) { return !signalPending(session.pid(), SIGTERM); }, startTimeout));
  ASSERT_TRUE(session.sendSignal(SIGTERM));
  const auto status = session.waitForExit(endTimeout);
  ASSERT_TRUE(status.has_value()) << "still running";
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 128 + SIGTERM);
  expectTerminalGivenBack(session);
}

// ---- a remote caller's line while the sysop watches the screen

// A drop file for a remote caller on COM1, next to the question file.
void provideRemoteRun(const TempDir& directory) {
  std::ofstream drop(directory.file("ZXDOORS.DAT"), std::ios::binary);
  for (const std::string& line : door_test::dropFileLines({})) drop << line << "\r\n";
}

TEST_F(LocalTerminal, TheSysopsCtrlCEndsTheWaitForACaller) {
  provideQuestionFile();
  provideRemoteRun(directory_);
  PtyOptions options = localRun();
  const std::string address = "127.0.0.1:" + std::to_string(test_support::freePort());
  options.setEnvironment.emplace_back("QUANDREL_COM1", "tcp-listen:" + address);
  PtySession session(options);
  ASSERT_TRUE(session.started()) << session.error();
  ASSERT_TRUE(waitForModes(session, Modes::changed)) << session.output();
  session.send("\x03");
  const auto status = session.waitForExit(endTimeout);
  ASSERT_TRUE(status.has_value()) << "still waiting for a caller";
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 255);
  expectTerminalGivenBack(session);
}

TEST_F(LocalTerminal, AProblemOffTheScreenIsToldOnceTheTerminalIsGivenBack) {
  provideQuestionFile();
  provideRemoteRun(directory_);  // COM1 has no line: the door finds no carrier
  PtySession session(localRun());
  ASSERT_TRUE(session.started()) << session.error();
  const auto status = session.waitForExit(endTimeout);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 0);
  expectTerminalGivenBack(session);
  const std::string& output = session.output();
  const size_t told = output.find("quandrel: COM1 was opened but has no line");
  ASSERT_NE(told, std::string::npos) << output;
  EXPECT_GT(told, output.rfind("\x1b[?25h")) << "written after the screen was ended";
  EXPECT_GT(session.screen().lastRowWith("quandrel: COM1 was opened but has no line"), 0) << output;
}

}  // namespace
