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

#include "platform/keyboard_buffer.h"
#include "platform/screen.h"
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

TerminalState state;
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
  while (left > 0 && !state.outputGone) {
    const ssize_t written = write(state.output, at, left);
    if (written > 0) {
      at += written;
      left -= static_cast<size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && errno == EAGAIN) {
      pollfd wait{state.output, POLLOUT, 0};
      if (poll(&wait, 1, 1000) <= 0) state.outputGone = true;
    } else {
      state.outputGone = true;
    }
  }
}

void pushKeys(const DecodedKeys& decoded) {
  for (const PcKey& key : decoded.keys) {
    if (key.extended) {
      platform::pushExtendedKey(key.code);
    } else {
      platform::pushKeyCode(key.code);
    }
  }
}

void restoreAtExit() { stopTerminal(); }

}  // namespace

bool startTerminal() {
  if (state.active) return true;
  if (screenConfiguredOff() || !isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
  state = TerminalState{};
  if (tcgetattr(state.input, &state.found) != 0) return false;
  const TerminalDescription description = describeTerminal(state.output);
  state.keys = description.keys;
  state.bright = description.colours >= 16 ? BrightColours::aixterm : BrightColours::bold;
  state.escapeDelayMs = escapeDelayFromEnvironment();
  state.size = querySize(state.output);
  state.raw = rawModesFrom(state.found);
  if (tcsetattr(state.input, TCSANOW, &state.raw) != 0) return false;
  armEmergencyRestore(state.input, state.output, state.found, state.raw);
  state.active = true;
  if (!exitHookInstalled) {
    // exit() from anywhere still gives the terminal back.
    std::atexit(restoreAtExit);
    exitHookInstalled = true;
  }
  writeToTerminal(beginScreen(state.size));
  renderScreen();
  return true;
}

bool terminalActive() { return state.active; }

void renderScreen() {
  if (!state.active || state.outputGone) return;
  if (takeRedrawRequest()) {
    state.size = querySize(state.output);
    writeToTerminal(beginScreen(state.size));
    state.shownValid = false;
    state.pen = TerminalPen{};
  }
  const platform::Screen& screen = platform::screen();
  if (state.shownValid && screen.generation == state.shownGeneration &&
      screen.cursorColumn == state.shown.cursorColumn && screen.cursorRow == state.shown.cursorRow &&
      screen.cursorVisible == state.shown.cursorVisible) {
    return;
  }
  const Frame now = frameOf(screen);
  const std::string update =
      renderFrame(state.shownValid ? &state.shown : nullptr, now, state.size, state.bright, state.pen);
  if (!update.empty()) writeToTerminal(update);
  state.shown = now;
  state.shownValid = true;
  state.shownGeneration = screen.generation;
}

int inputDescriptor() { return state.active && !state.inputGone ? state.input : -1; }

void readInput() {
  if (!state.active || state.inputGone) return;
  char buffer[256];
  for (;;) {
    const ssize_t count = read(state.input, buffer, sizeof buffer);
    if (count > 0) {
      if (state.unread.empty()) state.unreadSince = Clock::now();
      state.unread.append(buffer, static_cast<size_t>(count));
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && errno != EAGAIN) state.inputGone = true;  // hung up
    break;
  }
  if (state.unread.empty()) return;
  DecodedKeys decoded = decodeKeys(state.unread, state.keys, Pending::wait);
  pushKeys(decoded);
  state.unread.erase(0, decoded.consumed);
  if (decoded.consumed > 0) state.unreadSince = Clock::now();
  if (!state.unread.empty() &&
      Clock::now() - state.unreadSince >= std::chrono::milliseconds(state.escapeDelayMs)) {
    decoded = decodeKeys(state.unread, state.keys, Pending::flush);
    pushKeys(decoded);
    state.unread.clear();
  }
}

void stopTerminal() {
  if (!state.active) return;
  renderScreen();
  if (!state.outputGone) writeToTerminal(endScreen(state.shown, state.size));
  disarmEmergencyRestore();
  tcsetattr(state.input, TCSADRAIN, &state.found);
  state.active = false;
}

}  // namespace tty
