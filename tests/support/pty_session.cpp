// The pseudo-terminal session and its terminal model.
#include "support/pty_session.h"

#include "common/cp437.h"
#include "platform/tty/key_decoder.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace pty_test {
namespace {

using Clock = std::chrono::steady_clock;

// An update of a full-screen program goes out in one write; a pause this long
// after output means the update is whole.
constexpr milliseconds quietTime{40};

// The inherited entry is dropped before its replacement is appended, so a name set here does not
// appear twice. A name in both lists ends up set, because the last loop does not look at
// unsetEnvironment.
std::vector<std::string> environmentFor(const PtyOptions& options) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::string name(text.substr(0, text.find('=')));
    const bool replaced =
        std::any_of(options.setEnvironment.begin(), options.setEnvironment.end(),
                    [&](const auto& pair) { return pair.first == name; }) ||
        std::find(options.unsetEnvironment.begin(), options.unsetEnvironment.end(), name) !=
            options.unsetEnvironment.end();
    if (!replaced) result.emplace_back(text);
  }
  for (const auto& [name, value] : options.setEnvironment) result.push_back(name + "=" + value);
  return result;
}

// The pointers lead into the strings' own buffers, so the vector passed in must outlive the result
// and stay unchanged while it is used. The closing null is what execve takes as the end of the
// list.
std::vector<char*> pointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// An exit with code 3 gives exited = true and code = 3; death by SIGKILL leaves exited false and
// code -1, with signal = 9.
ExitStatus statusFrom(int raw) {
  ExitStatus status;
  if (WIFEXITED(raw)) {
    status.exited = true;
    status.code = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    status.signal = WTERMSIG(raw);
  }
  return status;
}

// In the child, as a shell would: puts the rest of the child's start (the exec) into a
// job in the terminal's foreground and waits for it; returns in the job only.
void runAsJob(int terminal) {
  // The job inherits this setting through fork; the constructor puts SIGTTOU back to its default
  // before the exec.
  signal(SIGTTOU, SIG_IGN);  // tcsetpgrp from outside the foreground group
  const pid_t job = fork();
  if (job < 0) _exit(125);
  if (job == 0) {
    // Parent and job both set the group and the foreground, because either may run first after the
    // fork. Whichever does, the job is in the foreground before it goes on to the exec.
    setpgid(0, 0);
    tcsetpgrp(terminal, getpid());
    return;
  }
  setpgid(job, job);
  tcsetpgrp(terminal, job);
  int raw = 0;
  // Without WUNTRACED a stopped job does not end this wait; only its exit or death does.
  while (waitpid(job, &raw, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(raw)) _exit(WEXITSTATUS(raw));
  const int signalNumber = WTERMSIG(raw);
  // Dying of the same signal hands the session the same wait status as the job's own. The exit
  // below is reached only if the raised signal did not end the process, and then gives, for signal
  // 9, code 137.
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
  _exit(128 + signalNumber);
}

}  // namespace

// ------------------------------------------------------------------ TerminalModel

TerminalModel::TerminalModel(int rows, int columns)
    : rows_(rows), columns_(columns), cells_(rows, std::vector<ModelCell>(columns)) {}

// Row or column 0 or beyond the edge throws std::out_of_range: 0 - 1 turns into a huge unsigned
// index.
const ModelCell& TerminalModel::cell(int row, int column) const { return cells_.at(row - 1).at(column - 1); }

// A glyph may take several bytes, so a byte offset in the result is not a column number.
std::string TerminalModel::rowText(int row) const {
  std::string text;
  for (const ModelCell& cell : cells_.at(row - 1)) cp437::appendUtf8(text, cell.glyph);
  return text;
}

bool TerminalModel::contains(std::string_view text) const { return lastRowWith(text) != 0; }

// Each row is searched on its own, so text that wrapped onto the next row is not found. An empty
// text matches the bottom row.
int TerminalModel::lastRowWith(std::string_view text) const {
  for (int row = rows_; row >= 1; --row) {
    if (rowText(row).find(text) != std::string::npos) return row;
  }
  return 0;
}

std::string TerminalModel::textBeforeCursor() const {
  std::string text;
  const auto& line = cells_.at(row_ - 1);
  for (int c = 0; c < column_ - 1 && c < columns_; ++c) cp437::appendUtf8(text, line[c].glyph);
  return text;
}

// Shrinking from 25 rows to 20 with the cursor on row 22 drops two rows at the top, which brings
// the cursor to row 20, and then three at the bottom. With the cursor on row 10 all five go from
// the bottom.
void TerminalModel::resize(int rows, int columns) {
  while (static_cast<int>(cells_.size()) > rows) {
    if (row_ > rows) {
      cells_.erase(cells_.begin());
      --row_;
    } else {
      cells_.pop_back();
    }
  }
  while (static_cast<int>(cells_.size()) < rows) cells_.emplace_back(columns_);
  // Rows just added still have the old width; this pass brings them and the kept rows to the new
  // one.
  for (auto& line : cells_) line.resize(static_cast<size_t>(columns));
  rows_ = rows;
  columns_ = columns;
  wrapPending_ = false;
  clampCursor();
}

// print and the erases index cells_ without a check and rely on the cursor being inside the
// screen, so whatever moves it freely must end here.
void TerminalModel::clampCursor() {
  row_ = std::clamp(row_, 1, rows_);
  column_ = std::clamp(column_, 1, columns_);
}

// On the last row the screen scrolls: the top row is lost and a default blank row comes in below.
// The column stays as it is, since only CR returns to column 1.
void TerminalModel::lineFeed() {
  if (row_ < rows_) {
    ++row_;
    return;
  }
  cells_.erase(cells_.begin());
  cells_.emplace_back(columns_);
}

// A glyph in the last column leaves the cursor there and only notes the wrap; the next glyph
// carries it out. So a full 80-column line followed by CR LF leaves no empty row, and filling the
// bottom right cell does not scroll.
void TerminalModel::print(char32_t glyph) {
  if (wrapPending_) {
    column_ = 1;
    lineFeed();
    wrapPending_ = false;
  }
  ModelCell& cell = cells_[row_ - 1][column_ - 1];
  cell = pen_;
  cell.glyph = glyph;
  // Bold is applied to the cell and not to the pen, so SGR 1 and 31 give colour 9 in either order
  // and SGR 22 brings back 1. The default colour -1 and the bright colours stay as they are.
  if (bold_ && cell.foreground >= 0 && cell.foreground < 8) cell.foreground += 8;
  if (column_ < columns_) {
    ++column_;
  } else {
    wrapPending_ = true;
  }
}

void TerminalModel::control(char byte) {
  switch (byte) {
    case '\r': column_ = 1; wrapPending_ = false; break;
    case '\n': lineFeed(); wrapPending_ = false; break;
    case '\b': if (column_ > 1) --column_; wrapPending_ = false; break;
    // Tab stops lie every eight columns: columns 1 to 8 go to 9, column 9 goes to 17, and the last
    // column is the limit.
    case '\t': column_ = std::min(columns_, (column_ - 1) / 8 * 8 + 9); break;
    default: break;  // BEL and the rest show nothing
  }
}

// Values take effect from left to right, so "0;1;31" first resets the pen and then makes it bold
// red. Values not listed here change nothing.
void TerminalModel::selectGraphicRendition(const std::vector<int>& values) {
  for (int value : values) {
    if (value == 0) {
      pen_ = ModelCell{};
      bold_ = false;
    } else if (value == 1) {
      bold_ = true;
    } else if (value == 22) {
      bold_ = false;
    } else if (value == 5) {
      pen_.blink = true;
    } else if (value == 25) {
      pen_.blink = false;
    } else if (value >= 30 && value <= 37) {
      pen_.foreground = value - 30;
    } else if (value == 39) {
      pen_.foreground = -1;
    } else if (value >= 40 && value <= 47) {
      pen_.background = value - 40;
    } else if (value == 49) {
      pen_.background = -1;
    } else if (value >= 90 && value <= 97) {
      // 91 becomes colour 9, the same as 31 printed in bold.
      pen_.foreground = value - 90 + 8;
    } else if (value >= 100 && value <= 107) {
      pen_.background = value - 100 + 8;
    }
  }
}

// Moves may leave the screen for a while inside the switch; the clamp at the end brings them back.
// values[0] is read without a check, so splitParameters must give at least one value even for
// empty parameters.
void TerminalModel::escapeSequence(char final, const std::string& parameters) {
  const bool privateMode = !parameters.empty() && parameters[0] == '?';
  const std::vector<int> values = tty::splitParameters(privateMode ? parameters.substr(1) : parameters);
  const int first = values[0];
  // A missing or zero count moves by one. The erases test `first` instead, because there 0 is a
  // choice of its own.
  const int count = std::max(first, 1);
  wrapPending_ = false;
  // Takes 1-based columns, both ends included. Erased cells keep the pen's background but not its
  // foreground or blink, so clearing the screen after setting a background paints it in that
  // colour.
  auto eraseCells = [&](int row, int from, int to) {
    for (int c = from; c <= to; ++c) {
      ModelCell blank;
      blank.background = pen_.background;
      cells_[row - 1][c - 1] = blank;
    }
  };
  switch (final) {
    case 'H': case 'f':
      // "5;10" goes to row 5, column 10, and "5" alone to row 5, column 1.
      row_ = std::max(first, 1);
      column_ = values.size() > 1 ? std::max(values[1], 1) : 1;
      break;
    case 'A': row_ -= count; break;
    case 'B': row_ += count; break;
    case 'C': column_ += count; break;
    case 'D': column_ -= count; break;
    case 'G': column_ = count; break;
    case 'd': row_ = count; break;
    case 'J':
      if (first == 2 || first == 3) {
        for (int r = 1; r <= rows_; ++r) eraseCells(r, 1, columns_);
      } else if (first == 0) {
        eraseCells(row_, column_, columns_);
        for (int r = row_ + 1; r <= rows_; ++r) eraseCells(r, 1, columns_);
      }
      break;
    case 'K':
      if (first == 0) eraseCells(row_, column_, columns_);
      if (first == 2) eraseCells(row_, 1, columns_);
      break;
    case 'm': if (!privateMode) selectGraphicRendition(values); break;
    case 'h': case 'l':
      // ESC [?25l hides the cursor and ESC [?25h shows it.
      if (privateMode && first == 25) cursorVisible_ = final == 'h';
      break;
    default: break;
  }
  clampCursor();
}

// The parser's state lives in members, so an escape sequence or UTF-8 character split between two
// reads goes on with the next call.
void TerminalModel::feed(std::string_view bytes) {
  for (char ch : bytes) {
    const auto byte = static_cast<unsigned char>(ch);
    switch (parse_) {
      case Parse::escape:
        if (ch == '[') {
          parse_ = Parse::csi;
          sequence_.clear();
        } else {
          // Two-byte sequences (ESC 7, ESC =) and character-set choices (ESC ( B).
          parse_ = (ch == '(' || ch == ')') ? Parse::skipOne : Parse::text;
        }
        continue;
      case Parse::skipOne:
        parse_ = Parse::text;
        continue;
      case Parse::csi:
        // A byte from 0x40 to 0x7E ends the sequence and names the action; digits, semicolons and
        // '?' before it are collected as parameters.
        if (byte >= 0x40 && byte <= 0x7E) {
          parse_ = Parse::text;
          escapeSequence(ch, sequence_);
        } else {
          sequence_ += ch;
        }
        continue;
      case Parse::text:
        break;
    }
    // Each continuation byte adds six bits. E2 94 80 starts as 0x02, becomes 0x94 and then 0x2500,
    // which is printed once no byte is left to come.
    if (utf8Left_ > 0 && (byte & 0xC0) == 0x80) {
      utf8Value_ = (utf8Value_ << 6) | (byte & 0x3F);
      if (--utf8Left_ == 0) print(utf8Value_);
      continue;
    }
    // Any other byte drops an unfinished character unprinted and is then handled on its own
    // account.
    utf8Left_ = 0;
    if (byte == 0x1B) {
      parse_ = Parse::escape;
    } else if (byte < 0x20 || byte == 0x7F) {
      control(ch);
    } else if (byte < 0x80) {
      print(byte);
    } else if ((byte & 0xE0) == 0xC0) {
      utf8Value_ = byte & 0x1F;
      utf8Left_ = 1;
    } else if ((byte & 0xF0) == 0xE0) {
      utf8Value_ = byte & 0x0F;
      utf8Left_ = 2;
    } else if ((byte & 0xF8) == 0xF0) {
      utf8Value_ = byte & 0x07;
      utf8Left_ = 3;
    } else {
      print(U'\uFFFD');
    }
  }
}

// ------------------------------------------------------------------ PtySession

PtySession::PtySession(const PtyOptions& options) : model_(options.rows, options.columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  // On failure pid_ stays -1, so started() is false and error() tells the reason.
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
    error_ = std::string("openpty: ") + std::strerror(errno);
    return;
  }
  // A master that does not block lets pump read until nothing is left, and lets send notice a full
  // terminal instead of hanging in write.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  // The flag keeps the spare descriptors out of the program; the copies dup2 makes as 0, 1 and 2
  // do not carry it.
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  // Modes and stty text are taken before the fork, while the program cannot have changed them yet.
  tcgetattr(slave_, &modesBeforeStart_);
  sttyBeforeStart_ = sttyAll();
  int errorEnds[2] = {-1, -1};
  if (options.standardErrorApart) {
    if (pipe2(errorEnds, O_CLOEXEC) != 0) {
      error_ = std::string("pipe: ") + std::strerror(errno);
      return;
    }
    errorPipe_ = errorEnds[0];
    fcntl(errorPipe_, F_SETFL, fcntl(errorPipe_, F_GETFL) | O_NONBLOCK);
  }
  const int errorOutput = options.standardErrorApart ? errorEnds[1] : slave_;
  std::vector<std::string> arguments = options.arguments;
  std::vector<std::string> environment = environmentFor(options);
  std::vector<char*> argv = pointersTo(arguments);
  std::vector<char*> envp = pointersTo(environment);
  const std::string directory = options.workingDirectory;
  const bool asJob = options.asForegroundJob;
  const pid_t child = fork();
  if (child < 0) {
    error_ = std::string("fork: ") + std::strerror(errno);
    if (errorEnds[1] >= 0) close(errorEnds[1]);
    return;
  }
  if (child == 0) {
    // The child: its own session, the pseudo-terminal as its controlling terminal.
    setsid();
    // The ioctl needs a session leader without a controlling terminal, so setsid must come first.
    ioctl(slave_, TIOCSCTTY, 0);
    // With a job, everything from here on runs in the job; the waiting parent never comes back
    // from the call.
    if (asJob) runAsJob(slave_);
    dup2(slave_, 0);
    dup2(slave_, 1);
    dup2(errorOutput, 2);
    // Ignored signals and the blocked mask survive an exec, so what the test runner or runAsJob
    // set would otherwise reach the program.
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGTSTP, SIGCONT, SIGWINCH, SIGTTOU, SIGTTIN}) signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    // Failures after the fork show up as exit codes and not in error_: 125 when the job could not
    // be forked, 126 for the directory, 127 for the exec.
    if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // While the session held its own copy of the write end, the pipe would never report its end.
  if (errorEnds[1] >= 0) close(errorEnds[1]);
  // For a job this is the waiting parent's id; the program itself is reached through the
  // foreground group.
  pid_ = child;
}

PtySession::~PtySession() {
  // Once exit_ is set the child has been reaped and its number may belong to another process, so
  // nothing is killed then.
  if (pid_ > 0 && !exit_) {
    // A job outlives its waiting parent unless killed itself.
    if (const pid_t group = foregroundGroup(); group > 0 && group != pid_) kill(-group, SIGKILL);
    kill(pid_, SIGKILL);
    int raw = 0;
    waitpid(pid_, &raw, 0);
  }
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
  if (errorPipe_ >= 0) close(errorPipe_);
}

// When the terminal takes no more input, pump reads the program's output in between. A program
// stuck on writing can then go on and get round to reading; otherwise both sides would wait for
// each other.
void PtySession::send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(master_, bytes.data(), bytes.size());
    if (written < 0 && (errno == EINTR || errno == EAGAIN)) {
      pump(milliseconds(5));
      continue;
    }
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
}

void PtySession::resize(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  // The kernel sends SIGWINCH to the terminal's foreground process group.
  ioctl(master_, TIOCSWINSZ, &size);
  model_.resize(rows, columns);
}

// For a job the signal goes to the waiting parent; signalForeground reaches the program.
bool PtySession::sendSignal(int signalNumber) { return pid_ > 0 && !exit_ && kill(pid_, signalNumber) == 0; }

pid_t PtySession::foregroundGroup() const {
  pid_t group = -1;
  if (ioctl(master_, TIOCGPGRP, &group) != 0) return -1;
  return group;
}

bool PtySession::signalForeground(int signalNumber) {
  const pid_t group = foregroundGroup();
  // A negative id addresses the whole process group.
  return group > 0 && !exit_ && kill(-group, signalNumber) == 0;
}

// Called on each pump, so a program that writes much on standard error does not stall on a full
// pipe while the test waits.
void PtySession::readStandardError() {
  if (errorPipe_ < 0) return;
  char buffer[1024];
  for (;;) {
    const ssize_t count = read(errorPipe_, buffer, sizeof buffer);
    if (count <= 0) break;
    standardError_.append(buffer, static_cast<size_t>(count));
  }
}

// The result speaks of terminal output only; standard error is collected without being counted.
// Since the session keeps the slave open, the program's end does not show as an end of the
// terminal, and the callers learn of it from waitpid.
bool PtySession::pump(milliseconds wait) {
  readStandardError();
  pollfd ready{master_, POLLIN, 0};
  if (poll(&ready, 1, static_cast<int>(wait.count())) <= 0) return false;
  bool any = false;
  char buffer[4096];
  for (;;) {
    const ssize_t count = read(master_, buffer, sizeof buffer);
    if (count <= 0) break;
    output_.append(buffer, static_cast<size_t>(count));
    model_.feed(std::string_view(buffer, static_cast<size_t>(count)));
    any = true;
  }
  return any;
}

// Pass output().size() from before a send as `afterOutput`, so that the old screen cannot satisfy
// the wait. The quiet time counts from the call at the earliest, so even a screen that already
// holds takes about 40 ms.
bool PtySession::waitForScreen(const std::function<bool(const TerminalModel&)>& holds, milliseconds timeout,
                               size_t afterOutput) {
  const auto deadline = Clock::now() + timeout;
  auto lastOutput = Clock::now();
  while (Clock::now() < deadline) {
    if (pump(milliseconds(10))) {
      lastOutput = Clock::now();
      continue;
    }
    const bool quiet = Clock::now() - lastOutput >= quietTime;
    if (quiet && output_.size() > afterOutput && holds(model_)) return true;
    // The exit is noticed at the bottom of the loop, so one more pump has run before this last
    // judgement. An ended program has no half-drawn update to finish, so quiet is not asked for.
    if (exit_) {
      return output_.size() > afterOutput && holds(model_);
    }
    int raw = 0;
    // A child can be reaped only once, so the status is kept for waitForExit and the destructor.
    if (waitpid(pid_, &raw, WNOHANG) == pid_) exit_ = statusFrom(raw);
  }
  return false;
}

bool PtySession::waitForScreenText(std::string_view text, milliseconds timeout, size_t afterOutput) {
  return waitForScreen([&](const TerminalModel& model) { return model.contains(text); }, timeout, afterOutput);
}

bool PtySession::waitForPrompt(std::string_view prompt, milliseconds timeout, size_t afterOutput) {
  return waitForScreen(
      [&](const TerminalModel& model) {
        const std::string before = model.textBeforeCursor();
        // The length check comes first because the subtraction would wrap around for a shorter
        // row. The match is exact up to the cursor: "Name:" fails when the cursor stands after
        // "Name: ".
        return before.size() >= prompt.size() && before.compare(before.size() - prompt.size(), prompt.size(), prompt) == 0;
      },
      timeout, afterOutput);
}

// Pumping while waiting keeps the program from blocking on a full terminal before it can exit. An
// exit seen by an earlier wait is returned again; a timeout gives an empty result.
std::optional<ExitStatus> PtySession::waitForExit(milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!exit_ && Clock::now() < deadline) {
    pump(milliseconds(10));
    int raw = 0;
    if (waitpid(pid_, &raw, WNOHANG) == pid_) exit_ = statusFrom(raw);
  }
  // What the program wrote last may still be on its way through the terminal.
  while (pump(milliseconds(20))) {
  }
  return exit_;
}

termios PtySession::terminalModes() const {
  termios modes{};
  tcgetattr(slave_, &modes);
  return modes;
}

std::string PtySession::sttyAll() const {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    // stty reports on the terminal that is its standard input. Its error messages go into the same
    // pipe, so they become part of the text.
    dup2(slave_, 0);
    dup2(pipeEnds[1], 1);
    dup2(pipeEnds[1], 2);
    close(pipeEnds[0]);
    execlp("stty", "stty", "-a", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Without this close the read loop would never see the end of the pipe. Reading comes before
  // waitpid, because a child blocked on a full pipe would not exit.
  close(pipeEnds[1]);
  std::string text;
  char buffer[1024];
  for (;;) {
    const ssize_t count = read(pipeEnds[0], buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    text.append(buffer, static_cast<size_t>(count));
  }
  close(pipeEnds[0]);
  int raw = 0;
  if (child > 0) waitpid(child, &raw, 0);
  return text;
}

// Modes that differ in c_iflag and c_lflag give "c_iflag, c_lflag", in the order of the checks
// below.
std::string modeDifferences(const termios& before, const termios& after) {
  std::string differences;
  auto note = [&](bool differs, const char* name) {
    if (!differs) return;
    if (!differences.empty()) differences += ", ";
    differences += name;
  };
  note(before.c_iflag != after.c_iflag, "c_iflag");
  note(before.c_oflag != after.c_oflag, "c_oflag");
  note(before.c_cflag != after.c_cflag, "c_cflag");
  note(before.c_lflag != after.c_lflag, "c_lflag");
  note(before.c_line != after.c_line, "c_line");
  note(std::memcmp(before.c_cc, after.c_cc, sizeof before.c_cc) != 0, "c_cc");
  note(cfgetispeed(&before) != cfgetispeed(&after), "input speed");
  note(cfgetospeed(&before) != cfgetospeed(&after), "output speed");
  return differences;
}

}  // namespace pty_test
