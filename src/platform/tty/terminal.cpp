// The sysop's terminal: raw keyboard in, the cell screen out.
//
// Output is our own ANSI and UTF-8, drawn on the terminal's normal screen (not the
// alternate one), so that the door's closing lines are still there for the sysop to
// read when the shell takes over. terminfo is read for the key sequences only.
#include "platform/tty/terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/tty/key_decoder.h"
#include "platform/tty/renderer.h"
#include "platform/tty/signal_handlers.h"
#include "platform/tty/terminfo_keys.h"

namespace tty {
namespace {

using Clock = std::chrono::steady_clock;

// How long a lone ESC waits for the rest of a sequence before it counts as the Esc key.
// ESCDELAY is the name curses programs read for it.
constexpr int defaultEscapeDelayMs = 100;

struct TerminalState {
  bool active = false;
  int input = STDIN_FILENO;
  int output = STDOUT_FILENO;
  bool inputGone = false;   // the terminal hung up: no more reads
  bool outputGone = false;  // writes fail: stop drawing
  termios found{};
  termios raw{};
  TerminalSize size;
  BrightColours bright = BrightColours::aixterm;
  KeyTable keys;
  int escapeDelayMs = defaultEscapeDelayMs;
  std::string unread;  // bytes waiting for the rest of their sequence
  Clock::time_point unreadSince;
  Frame shown;
  bool shownValid = false;
  uint32_t shownGeneration = 0;
  TerminalPen pen;
};

// Reached through a function so that it is there whenever it is first needed, even
// from another unit's static initialisation, and outlives the exit hook below.
TerminalState& current() {
  static TerminalState state;
  return state;
}
bool exitHookInstalled = false;

bool screenConfiguredOff() {
  const char* setting = std::getenv("QUANDREL_SCREEN");
  return setting != nullptr && std::string_view(setting) == "none";
}

int escapeDelayFromEnvironment() {
  const char* setting = std::getenv("ESCDELAY");
  if (setting == nullptr) return defaultEscapeDelayMs;
  char* end = nullptr;
  const long value = std::strtol(setting, &end, 10);
  if (end == setting || *end != '\0' || value < 1 || value > 5000) return defaultEscapeDelayMs;
  return static_cast<int>(value);
}

TerminalSize querySize(int descriptor) {
  winsize window{};
  TerminalSize size;
  if (ioctl(descriptor, TIOCGWINSZ, &window) == 0 && window.ws_row > 0 && window.ws_col > 0) {
    size.rows = window.ws_row;
    size.columns = window.ws_col;
  }
  return size;
}

// Raw mode without ISIG: Ctrl-C, Ctrl-Z and Ctrl-\ are keys like any other, as on the
// PC. VMIN = VTIME = 0 makes reads return at once, without touching the file flags
// that the shell shares with us.
termios rawModesFrom(const termios& found) {
  termios raw = found;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  return raw;
}

void writeToTerminal(const std::string& bytes) {
  const char* at = bytes.data();
  size_t left = bytes.size();
  TerminalState& t = current();
  while (left > 0 && !t.outputGone) {
    const ssize_t written = write(t.output, at, left);
    if (written > 0) {
      at += written;
      left -= static_cast<size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && errno == EAGAIN) {
      pollfd wait{t.output, POLLOUT, 0};
      if (poll(&wait, 1, 1000) <= 0) t.outputGone = true;
    } else {
      t.outputGone = true;
    }
  }
}

// A line for the sysop before the screen takes the terminal; nothing to do if it
// cannot be written.
void sayOnStandardError(const std::string& line) {
  const char* at = line.data();
  size_t left = line.size();
  while (left > 0) {
    const ssize_t written = write(STDERR_FILENO, at, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    at += written;
    left -= static_cast<size_t>(written);
  }
}

void addKeys(const DecodedKeys& decoded, std::vector<PcKey>& keys) {
  keys.insert(keys.end(), decoded.keys.begin(), decoded.keys.end());
}

void restoreAtExit() { stopTerminal(); }

}  // namespace

bool startTerminal(const pc::ScreenView& screen) {
  TerminalState& t = current();
  if (t.active) return true;
  if (screenConfiguredOff() || !isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
  t = TerminalState{};
  if (tcgetattr(t.input, &t.found) != 0) return false;
  const TerminalDescription description = describeTerminal(t.output);
  t.keys = description.keys;
  t.bright = description.colours >= 16 ? BrightColours::aixterm : BrightColours::bold;
  t.escapeDelayMs = escapeDelayFromEnvironment();
  t.size = querySize(t.output);
  // NOTE: said while the terminal still has its own modes, so that on a terminal the
  // line ends as a line; the screen drawn next scrolls it into the terminal's history.
  if (const std::string warning = tooSmallWarning(t.size); !warning.empty()) sayOnStandardError(warning);
  t.raw = rawModesFrom(t.found);
  if (tcsetattr(t.input, TCSANOW, &t.raw) != 0) return false;
  armEmergencyRestore(t.input, t.output, t.found, t.raw);
  t.active = true;
  if (!exitHookInstalled) {
    // exit() from anywhere still gives the terminal back.
    std::atexit(restoreAtExit);
    exitHookInstalled = true;
  }
  writeToTerminal(beginScreen(t.size));
  renderScreen(screen);
  return true;
}

void renderScreen(const pc::ScreenView& screen) {
  TerminalState& t = current();
  if (!t.active || t.outputGone) return;
  if (takeRedrawRequest()) {
    // A resize or a return from a stop: the screen is ours already, only draw it again.
    t.size = querySize(t.output);
    writeToTerminal(clearScreen());
    t.shownValid = false;
    t.pen = TerminalPen{};
  }
  if (t.shownValid && screen.generation == t.shownGeneration && screen.cursorColumn == t.shown.cursorColumn &&
      screen.cursorRow == t.shown.cursorRow && screen.cursorVisible == t.shown.cursorVisible) {
    return;
  }
  const Frame now = frameOf(screen);
  const std::string update = renderFrame(t.shownValid ? &t.shown : nullptr, now, t.size, t.bright, t.pen);
  if (!update.empty()) writeToTerminal(update);
  t.shown = now;
  t.shownValid = true;
  t.shownGeneration = screen.generation;
}

int inputDescriptor() { return current().active && !current().inputGone ? current().input : -1; }

void readInput(std::vector<PcKey>& keys) {
  TerminalState& t = current();
  if (!t.active || t.inputGone) return;
  char buffer[256];
  for (;;) {
    const ssize_t count = read(t.input, buffer, sizeof buffer);
    if (count > 0) {
      if (t.unread.empty()) t.unreadSince = Clock::now();
      t.unread.append(buffer, static_cast<size_t>(count));
      // A short read took all there was: asking again would only find it empty.
      if (static_cast<size_t>(count) < sizeof buffer) break;
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && errno != EAGAIN) t.inputGone = true;  // hung up
    break;
  }
  if (t.unread.empty()) return;
  DecodedKeys decoded = decodeKeys(t.unread, t.keys, Pending::wait);
  addKeys(decoded, keys);
  t.unread.erase(0, decoded.consumed);
  if (decoded.consumed > 0) t.unreadSince = Clock::now();
  // What is left is the start of a sequence; past the delay it was meant as typed.
  if (!t.unread.empty() && Clock::now() - t.unreadSince >= std::chrono::milliseconds(t.escapeDelayMs)) {
    decoded = decodeKeys(t.unread, t.keys, Pending::flush);
    addKeys(decoded, keys);
    t.unread.clear();
  }
}

uint64_t pendingKeysDueMicros() {
  const TerminalState& t = current();
  if (!t.active || t.unread.empty()) return 0;
  const Clock::time_point due = t.unreadSince + std::chrono::milliseconds(t.escapeDelayMs);
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(due.time_since_epoch()).count());
}

void stopTerminal() {
  TerminalState& t = current();
  if (!t.active) return;
  if (!t.outputGone) writeToTerminal(endScreen(t.shown, t.size));
  disarmEmergencyRestore();
  // The end signals do not restart calls: a drain cut short by one is tried again.
  while (tcsetattr(t.input, TCSADRAIN, &t.found) != 0 && errno == EINTR) {
  }
  t.active = false;
}

}  // namespace tty
