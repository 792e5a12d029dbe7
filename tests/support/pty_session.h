// End-to-end runs of a real program in a pseudo-terminal, as the sysop would run it
// in a terminal window: the session sends keys and signals, keeps everything the
// program wrote, and follows it with a small terminal model, so that tests can ask
// what the screen shows rather than match escape sequences.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pty_test {

using std::chrono::milliseconds;

// A cell of the terminal model. Colours are the terminal's 16: 0-7 normal, 8-15
// bright (SGR 90-97, or 30-37 with bold); -1 is the terminal's default.
struct ModelCell {
  char32_t glyph = U' ';
  int foreground = -1;
  int background = -1;
  bool blink = false;
};

// An ANSI terminal, as much of one as a full-screen program uses: UTF-8 text, CR,
// LF, BS, TAB, the cursor moves, erases, SGR colours, cursor visibility and xterm's
// deferred wrap at the right margin.
class TerminalModel {
 public:
  TerminalModel(int rows, int columns);

  void feed(std::string_view bytes);
  // The window changes size, as xterm's does: rows and columns are added at the
  // bottom and the right or taken from there, except that rows above the cursor go
  // first so that the cursor's row stays in view.
  void resize(int rows, int columns);

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  // 1-based, as the terminal counts.
  const ModelCell& cell(int row, int column) const;
  // The row as UTF-8 text, trailing blanks included.
  std::string rowText(int row) const;
  bool contains(std::string_view text) const;
  // The first row, from the bottom up, holding `text`; 0 when none does.
  int lastRowWith(std::string_view text) const;
  int cursorRow() const { return row_; }
  int cursorColumn() const { return column_; }
  bool cursorVisible() const { return cursorVisible_; }
  // The text of the cursor's row left of the cursor: what a prompt that waits there shows.
  std::string textBeforeCursor() const;

 private:
  void print(char32_t glyph);
  void lineFeed();
  void control(char byte);
  void escapeSequence(char final, const std::string& parameters);
  void selectGraphicRendition(const std::vector<int>& values);
  void clampCursor();

  int rows_, columns_;
  std::vector<std::vector<ModelCell>> cells_;
  int row_ = 1, column_ = 1;
  bool wrapPending_ = false;
  bool cursorVisible_ = true;
  ModelCell pen_;
  bool bold_ = false;
  // The parser between calls of feed.
  enum class Parse { text, escape, csi, skipOne } parse_ = Parse::text;
  std::string sequence_;
  char32_t utf8Value_ = 0;
  int utf8Left_ = 0;
};

struct ExitStatus {
  bool exited = false;  // ended with exit(); else killed by `signal`
  int code = -1;
  int signal = 0;
};

struct PtyOptions {
  std::vector<std::string> arguments;  // arguments[0] is the program's path
  std::string workingDirectory;
  std::vector<std::pair<std::string, std::string>> setEnvironment;
  std::vector<std::string> unsetEnvironment;
  int rows = 25;
  int columns = 80;
  // Run the program as a shell runs a job: in a process group of its own in the
  // terminal's foreground, below a small parent that waits for it and ends as it ended.
  // Only then do stop signals (SIGTSTP) really stop it: a session leader's group has no
  // parent in its session, and the kernel discards stop signals to such a group.
  bool asForegroundJob = false;
  // Standard error on a pipe of its own (PtySession::standardError) instead of the
  // terminal.
  bool standardErrorApart = false;
};
// One run of a program on a fresh pseudo-terminal of the given size. The program runs
// without core dumps, so that crash tests leave nothing behind.
class PtySession {
 public:
  explicit PtySession(const PtyOptions& options);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  bool started() const { return pid_ > 0; }
  const std::string& error() const { return error_; }
  pid_t pid() const { return pid_; }

  void send(std::string_view bytes);
  // The terminal window changes size: the program gets SIGWINCH and the model follows.
  void resize(int rows, int columns);
  bool sendSignal(int signalNumber);
  // To the terminal's foreground process group: the program itself, also when it runs
  // as a job.
  bool signalForeground(int signalNumber);
  // The foreground process group of the terminal, or -1.
  pid_t foregroundGroup() const;

  // Waits until `holds` is true of the screen, judged only once the program has
  // written something after byte `afterOutput` of its output and then been quiet for
  // a moment (so that a half-drawn update does not count).
  bool waitForScreen(const std::function<bool(const TerminalModel&)>& holds, milliseconds timeout,
                     size_t afterOutput = 0);
  bool waitForScreenText(std::string_view text, milliseconds timeout, size_t afterOutput = 0);
  // The cursor's row ends with `prompt` right before the cursor: the program waits there.
  bool waitForPrompt(std::string_view prompt, milliseconds timeout, size_t afterOutput = 0);
  std::optional<ExitStatus> waitForExit(milliseconds timeout);

  // The modes of the terminal, read on its slave side (which the session keeps open).
  termios terminalModes() const;
  // The modes and `stty -a` as they were before the program started.
  const termios& modesBeforeStart() const { return modesBeforeStart_; }
  const std::string& sttyBeforeStart() const { return sttyBeforeStart_; }
  // `stty -a` run on the terminal.
  std::string sttyAll() const;

  const std::string& output() const { return output_; }
  // What the program wrote on standard error, with PtyOptions::standardErrorApart.
  const std::string& standardError() const { return standardError_; }
  const TerminalModel& screen() const { return model_; }

 private:
  // Reads what the program wrote, waiting at most `wait`; true when anything came.
  bool pump(milliseconds wait);
  void readStandardError();

  pid_t pid_ = -1;
  int master_ = -1;
  int slave_ = -1;
  int errorPipe_ = -1;  // the read end of standard error's pipe, or -1
  std::string error_;
  std::string output_;
  std::string standardError_;
  TerminalModel model_;
  std::optional<ExitStatus> exit_;
  termios modesBeforeStart_{};
  std::string sttyBeforeStart_;
};

// The names of the termios fields in which two sets of modes differ; empty when equal.
std::string modeDifferences(const termios& before, const termios& after);

}  // namespace pty_test
