// The test platform: host services with virtual time, scripted keys and actions, the
// DOS output kept byte for byte. Installed by reset, for the process until
// useHostPlatform puts the POSIX host back.
#include "support/test_platform.h"

#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

#include "platform/calls/call_step.h"
#include "platform/calls/clock.h"
#include "platform/calls/day_clock.h"
#include "platform/calls/keyboard.h"
#include "platform/calls/random.h"
#include "platform/calls/run_entry.h"
#include "platform/host/host_services.h"
#include "platform/host/posix_host.h"

namespace platform::test {

namespace {

struct TimedAction {
  uint64_t micros;
  uint64_t sequence;  // keeps actions due at the same time in the order given
  std::function<void()> action;
};

struct CountedAction {
  uint64_t outputNumber;  // runs before this dosPutChar (counted from reset)
  std::function<void()> action;
};

struct TestPlatform {
  Options options;
  uint64_t micros = 0;  // the host's steady clock: virtual, and 0 at reset
  std::vector<TimedAction> timed;
  uint64_t nextSequence = 0;
  std::vector<CountedAction> counted;
  uint64_t outputCount = 0;
  std::vector<std::function<bool()>> idleActions;
  std::vector<uint64_t> sleepDeadlines;  // what each idle() asked for, in virtual micros
  std::string output;
  std::vector<std::string> reports;  // the lines for the host's log
  bool runningAction = false;  // an action calling the platform starts no other
};

TestPlatform state;

struct ActionGuard {
  ActionGuard() { state.runningAction = true; }
  ~ActionGuard() { state.runningAction = false; }
  ActionGuard(const ActionGuard&) = delete;
  ActionGuard& operator=(const ActionGuard&) = delete;
};

// Takes out and runs the earliest action due by now; false when none is due.
bool runOneDueAction() {
  auto due = std::min_element(state.timed.begin(), state.timed.end(),
                              [](const TimedAction& a, const TimedAction& b) {
                                return a.micros != b.micros ? a.micros < b.micros : a.sequence < b.sequence;
                              });
  if (due == state.timed.end() || due->micros > state.micros) return false;
  std::function<void()> action = std::move(due->action);
  state.timed.erase(due);
  ActionGuard guard;
  action();
  return true;
}

void runDueActions() {
  if (state.runningAction) return;
  while (runOneDueAction()) {
  }
}

uint64_t earliestActionMicros() {
  uint64_t earliest = UINT64_MAX;
  for (const TimedAction& timed : state.timed) earliest = std::min(earliest, timed.micros);
  return earliest;
}

// Lets time pass up to `target`, each action running at its own moment.
void advanceTo(uint64_t target) {
  if (!state.runningAction) {
    for (uint64_t next = earliestActionMicros(); next <= target; next = earliestActionMicros()) {
      state.micros = std::max(state.micros, next);
      runDueActions();
    }
  }
  state.micros = std::max(state.micros, target);
}

// Virtual time of a wait runs on to `target` a millisecond at a time (the last step
// ends at the target itself). At each step the host looks at the wait's descriptors,
// as its poll would: one that is ready ends the sleep, its revents filled in for the
// wait to take in. Otherwise the machine takes its step there, as it would at a wake:
// the lines do what is due and the scripted ones hand over their bytes, and the
// interrupts are taken.
host::Wake waitUntil(uint64_t target, std::span<pollfd> descriptors) {
  while (state.micros < target) {
    advanceTo(std::min(state.micros + 1000, target));
    for (pollfd& descriptor : descriptors) descriptor.revents = 0;
    if (!descriptors.empty() && poll(descriptors.data(), descriptors.size(), 0) > 0) return host::Wake::descriptor;
    stepAfterSleep(descriptors);
  }
  return host::Wake::deadline;
}

void runIdleActions() {
  if (state.runningAction) return;
  for (size_t i = 0; i < state.idleActions.size();) {
    bool again;
    {
      // The action may add actions of its own: it runs from a copy.
      std::function<bool()> action = state.idleActions[i];
      ActionGuard guard;
      again = action();
    }
    if (again) {
      ++i;
    } else {
      state.idleActions.erase(state.idleActions.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

// ---- the host services

constexpr uint64_t virtualTimeLimitMicros = 24ull * 3600 * 1'000'000;

uint64_t virtualMicros() { return state.micros; }

host::LocalTime startOfTheRun() {
  const Date& date = state.options.date;
  return host::LocalTime{date.year, date.month, date.day, millisecondOfDay(state.options.start), state.micros};
}

// Virtual time runs on to the deadline.
host::Wake sleepUntil(uint64_t deadlineMicros, std::span<pollfd> descriptors) {
  return waitUntil(deadlineMicros, descriptors);
}

// The test's multitasker hands the slice back after idleStepMs, or at the deadline the
// door asked for if that comes first, and lets the scripted caller act meanwhile.
host::Wake releaseTimeSlice(uint64_t deadlineMicros, std::span<pollfd> descriptors) {
  // A wait that nothing ends would spin the test forever: stop it loudly instead.
  if (state.micros > virtualTimeLimitMicros) {
    std::fprintf(stderr, "test platform: a wait went on for a whole virtual day; nothing scripted ends it\n");
    std::abort();
  }
  state.sleepDeadlines.push_back(deadlineMicros);
  const host::Wake wake =
      waitUntil(std::min<uint64_t>(deadlineMicros, state.micros + state.options.idleStepMs * 1000ull), descriptors);
  runIdleActions();
  return wake;
}

// Runs under test draw the same numbers every time.
uint64_t randomSeed() { return state.options.randomSeed; }

// The actions due by now run at the platform call; no signal is the door's here.
std::optional<int> takeEndRequest() {
  runDueActions();
  return std::nullopt;
}

// No terminal here: nobody sees the local screen.
bool beginRun(bool, const pc::ScreenView&) { return false; }
void showScreen(const pc::ScreenView&) {}
void readKeys(std::vector<host::Key>&) {}
void endRun() {}
// The test types the sysop's keys.
bool keyboardAttached() { return true; }
void reportLine(std::string_view line) { state.reports.emplace_back(line); }

// Counts one dosPutChar and runs the actions due before it.
void dosOutputBegins() {
  uint64_t number = ++state.outputCount;
  if (state.runningAction) return;
  for (;;) {
    auto due = std::find_if(state.counted.begin(), state.counted.end(),
                            [number](const CountedAction& c) { return c.outputNumber <= number; });
    if (due == state.counted.end()) return;
    std::function<void()> action = std::move(due->action);
    state.counted.erase(due);
    ActionGuard guard;
    action();
  }
}

void dosOutputWritten(uint8_t character) { state.output.push_back(static_cast<char>(character)); }

constexpr host::HostServices testHost{
    .monotonicMicros = virtualMicros,
    .localTime = startOfTheRun,
    .sleepUntil = sleepUntil,
    .releaseTimeSlice = releaseTimeSlice,
    .randomSeed = randomSeed,
    .takeEndRequest = takeEndRequest,
    .beginRun = beginRun,
    .showScreen = showScreen,
    .readKeys = readKeys,
    .endRun = endRun,
    .keyboardAttached = keyboardAttached,
    .reportLine = reportLine,
    .dosOutputBegins = dosOutputBegins,
    .dosOutputWritten = dosOutputWritten,
};

}  // namespace

void reset(const Options& options) {
  host::installHostServices(testHost);
  state = TestPlatform{};
  state.options = options;
  startMachine({.ansiDriver = options.ansiDriver, .colourDisplay = options.colourDisplay});
  seedRandom(options.randomSeed);
}

void useHostPlatform() {
  host::installHostServices(host::posixHostServices());
  state = TestPlatform{};
  stopMachine();
}

uint64_t nowMs() { return state.micros / 1000; }

void setTime(TimeOfDay time) { setTimeOfDay(time); }

void advanceMs(uint32_t milliseconds) { advanceTo(state.micros + milliseconds * 1000ull); }

void typeKeys(std::string_view codes) {
  for (char code : codes) pushKeyCode(static_cast<uint8_t>(code));
}

void typeExtendedKey(uint8_t scanCode) { pushExtendedKey(scanCode); }

void at(uint64_t ms, std::function<void()> action) {
  state.timed.push_back(TimedAction{ms * 1000, state.nextSequence++, std::move(action)});
}

void afterOutputChars(uint32_t n, std::function<void()> action) {
  state.counted.push_back(CountedAction{state.outputCount + std::max<uint32_t>(n, 1), std::move(action)});
}

void everyIdle(std::function<bool()> action) { state.idleActions.push_back(std::move(action)); }

namespace {
std::function<void()> programToRun;
void runScriptedProgram() { programToRun(); }
}  // namespace

int run(std::function<void()> mainProgram, const std::vector<std::string>& arguments) {
  programToRun = std::move(mainProgram);
  int exitCode = runProgram(arguments, runScriptedProgram);
  programToRun = nullptr;
  return exitCode;
}

std::string rowText(int row) {
  std::string text;
  if (row < 1 || row > screenRows) return text;
  for (const Cell& cell : screen().cells[row - 1]) text.push_back(static_cast<char>(cell.character));
  return text;
}

const std::string& dosOutput() { return state.output; }

const std::vector<uint64_t>& idleDeadlines() { return state.sleepDeadlines; }
const std::vector<std::string>& hostReports() { return state.reports; }

}  // namespace platform::test
