// What the platform needs of the host it runs on, as one record of functions: the
// clocks, sleeping until a deadline or a ready descriptor, the random seed, the end
// signals, the sysop's terminal (screen out, keys in), the log of whoever started
// the program and a look at DOS output.
// These are what the emulation must be able to replace: the program installs the
// POSIX host (posix_host.h) before it runs the door, in-process tests install their
// own. The DOS layer and the lines call POSIX themselves (files, sockets,
// descriptors, termios), and the terminal calls ncurses.
#pragma once

#include <poll.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/pc/text_screen.h"

namespace host {

// The local date and time of day at one moment, with the steady clock at that moment.
struct LocalTime {
  uint16_t year = 1980;
  uint8_t month = 1;
  uint8_t day = 1;
  uint32_t millisecondOfDay = 0;
  uint64_t monotonicMicros = 0;
};

// What ended a sleep.
enum class Wake : uint8_t {
  deadline,    // the deadline came
  descriptor,  // one of the given descriptors is ready (its revents tell which)
  keys,        // the terminal has input
};

// A key as the PC's keyboard buffer takes it: an ordinary key is its character code,
// an extended key is 0 followed by its scan code.
struct Key {
  uint8_t code = 0;
  bool extended = false;
};

struct HostServices {
  // ---- time
  // Microseconds of a steady clock: it never goes back and no clock change moves it.
  uint64_t (*monotonicMicros)();
  // The local date and time of day now.
  LocalTime (*localTime)();

  // ---- waiting
  // Sleeps until the steady clock reaches `deadlineMicros`, until one of `descriptors`
  // is ready to read or until the terminal has input, and says which came first. A
  // deadline already past only looks.
  Wake (*sleepUntil)(uint64_t deadlineMicros, std::span<pollfd> descriptors);
  // The same for idle(), the program giving its time slice away as DOS programs did
  // to a multitasker: the host may hand the slice back when it sees fit (the POSIX
  // host keeps to the deadline).
  Wake (*releaseTimeSlice)(uint64_t deadlineMicros, std::span<pollfd> descriptors);

  // ---- the program's surroundings
  // A seed for the random numbers (the POSIX host's: the time of day in hundredths).
  uint64_t (*randomSeed)();
  // Asked at the start of every platform call: the exit code to end the program with
  // now (an end signal's: 0 for a hang-up, else 128 + its number), or none. The host
  // may act on the machine here, between two calls of the program.
  std::optional<int> (*takeEndRequest)();

  // ---- the sysop's terminal
  // The run begins: end signals are noted from now on, and the terminal is taken
  // (raw mode, the screen drawn) when `useTerminal` and one is attached. True when
  // the terminal was taken.
  bool (*beginRun)(bool useTerminal, const pc::ScreenView& screen);
  // Draws what changed on the screen since the last call.
  void (*showScreen)(const pc::ScreenView& screen);
  // Adds the keys typed on the terminal since the last call to `keys`.
  void (*readKeys)(std::vector<Key>& keys);
  // The run has ended: the terminal is given back as it was found.
  void (*endRun)();
  // Keys can come from the sysop: the terminal is taken and its input is open.
  bool (*keyboardAttached)();

  // ---- the log of whoever started the program
  // One line for it, without a line end (the POSIX host: standard error).
  void (*reportLine)(std::string_view line);

  // ---- DOS output as it passes
  // A DOS character output call begins (before anything else in it happens).
  void (*dosOutputBegins)();
  // The character DOS output writes, once it has passed the Ctrl-C check.
  void (*dosOutputWritten)(uint8_t character);
};

// Installs the host services the platform calls from now on; `services` must stay.
void installHostServices(const HostServices& services);
// The installed services. Ends the process with a message when none are installed.
const HostServices& hostServices();

}  // namespace host
