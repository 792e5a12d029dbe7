// The test platform: virtual time, scripted keys and actions, the DOS output kept
// byte for byte. Once reset, the platform stays in this mode for the process.
#include "platform/test_platform.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/core.h"
#include "platform/day_clock.h"
#include "platform/dos/dos_files.h"
#include "platform/keyboard_buffer.h"
#include "platform/pc/machine.h"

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
  bool active = false;
  Options options;
  uint64_t micros = 0;
  DayClock day;  // its base on the virtual microsecond count
  std::vector<TimedAction> timed;
  uint64_t nextSequence = 0;
  std::vector<CountedAction> counted;
  uint64_t outputCount = 0;
  std::vector<std::function<bool()>> idleActions;
  std::string output;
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

// One virtual millisecond of a wait: the machine takes its interrupts and moves
// its line bytes as it would while the door sleeps.
void waitOneMillisecond() {
  advanceTo(state.micros + 1000);
  core::enter();
  core::serviceLines();
}

}  // namespace

void reset(const Options& options) {
  state.active = true;
  state.options = options;
  state.micros = 0;
  state.day = DayClock{millisecondOfDay(options.start), options.date, 0};
  state.timed.clear();
  state.nextSequence = 0;
  state.counted.clear();
  state.outputCount = 0;
  state.idleActions.clear();
  state.output.clear();
  state.runningAction = false;
  core::resetConsole(options.ansiDriver);
  clearKeyboard();
  core::resetProgram();
  core::seedRandom(options.randomSeed);
  pc::resetMachine(0);
  dos::closeAllFiles();
}

void useHostPlatform() {
  state = TestPlatform{};
  core::resetConsole(true);
  clearKeyboard();
  core::resetProgram();
}

uint64_t nowMs() { return state.micros / 1000; }

void setTime(TimeOfDay time) {
  state.day = DayClock{millisecondOfDay(time), dateAt(state.day, state.micros), state.micros};
}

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

}  // namespace platform::test

namespace platform::core {

using test::state;

constexpr uint64_t virtualTimeLimitMicros = 24ull * 3600 * 1'000'000;

bool underTest() { return state.active; }

void testRunDueActions() { test::runDueActions(); }

void testBeforeOutputChar() {
  uint64_t number = ++state.outputCount;
  if (state.runningAction) return;
  for (;;) {
    auto due = std::find_if(state.counted.begin(), state.counted.end(),
                            [number](const test::CountedAction& c) { return c.outputNumber <= number; });
    if (due == state.counted.end()) return;
    std::function<void()> action = std::move(due->action);
    state.counted.erase(due);
    test::ActionGuard guard;
    action();
  }
}

void testRecordOutput(uint8_t character) { state.output.push_back(static_cast<char>(character)); }

void testIdle() {
  // A wait that nothing ends would spin the test forever: stop it loudly instead.
  if (state.micros > virtualTimeLimitMicros) {
    std::fprintf(stderr, "test platform: a wait went on for a whole virtual day; nothing scripted ends it\n");
    std::abort();
  }
  if (state.options.idleStepMs == 0) core::serviceLines();
  for (uint16_t i = 0; i < state.options.idleStepMs; ++i) test::waitOneMillisecond();
  if (state.runningAction) return;
  for (size_t i = 0; i < state.idleActions.size();) {
    bool again;
    {
      // The action may add actions of its own: it runs from a copy.
      std::function<bool()> action = state.idleActions[i];
      test::ActionGuard guard;
      again = action();
    }
    if (again) {
      ++i;
    } else {
      state.idleActions.erase(state.idleActions.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

void testDelay(uint16_t milliseconds) {
  for (uint16_t i = 0; i < milliseconds; ++i) test::waitOneMillisecond();
}

uint64_t testMicros() { return state.micros; }
TimeOfDay testTimeOfDay() { return timeOfDayAt(state.day, state.micros); }
Date testDate() { return dateAt(state.day, state.micros); }
bool testColourDisplay() { return state.options.colourDisplay; }
uint32_t testRandomSeed() { return state.options.randomSeed; }

}  // namespace platform::core
