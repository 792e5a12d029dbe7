// The clock calls: time of day and date, delay and idle, and the machine's own
// microsecond time base. Under the test platform all of them run on virtual time.
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <vector>

#include "platform/core.h"
#include "platform/day_clock.h"
#include "platform/machine_clock.h"
#include "platform/pc/machine.h"
#include "platform/tty/terminal.h"

namespace platform {

namespace {

// Longest single sleep of a wait: short enough that the lines are serviced often,
// long enough that a waiting door costs next to nothing. Keys and line bytes wake
// the sleep at once.
constexpr int sleepSliceMs = 4;

struct HostClock {
  bool started = false;
  DayClock day;
  uint64_t machineBaseMicros = 0;  // the monotonic clock when the machine was reset
};

HostClock hostClock;

const DayClock& hostDay() {
  if (!hostClock.started) core::startHostClock();
  return hostClock.day;
}

// Sleeps at most `milliseconds` on the keyboard and the lines; what woke the sleep
// is taken in at once.
void sleepOnDescriptors(int milliseconds) {
  static std::vector<pollfd> descriptors;  // kept between calls: no allocation per wait
  descriptors.clear();
  int input = tty::inputDescriptor();
  if (input >= 0) descriptors.push_back(pollfd{input, POLLIN, 0});
  pc::addPollDescriptors(descriptors);
  if (poll(descriptors.data(), descriptors.size(), milliseconds) > 0) {
    core::serviceLines();
    tty::readInput();
  }
}

}  // namespace

namespace core {

uint64_t monotonicMicros() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1'000'000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

void startHostClock() {
  hostClock.day = readHostDayClock();
  hostClock.machineBaseMicros = hostClock.day.baseMicros;
  hostClock.started = true;
}

}  // namespace core

uint64_t machineMicros() {
  if (core::underTest()) return core::testMicros();
  if (!hostClock.started) core::startHostClock();
  return core::monotonicMicros() - hostClock.machineBaseMicros;
}

TimeOfDay timeOfDay() {
  core::enter();
  if (core::underTest()) return core::testTimeOfDay();
  return timeOfDayAt(hostDay(), core::monotonicMicros());
}

Date date() {
  core::enter();
  if (core::underTest()) return core::testDate();
  return dateAt(hostDay(), core::monotonicMicros());
}

void delay(uint16_t milliseconds) {
  core::enter();
  if (core::underTest()) {
    core::testDelay(milliseconds);
    return;
  }
  uint64_t end = core::monotonicMicros() + milliseconds * 1000ull;
  for (;;) {
    core::serviceLines();
    tty::readInput();
    tty::renderScreen();
    uint64_t now = core::monotonicMicros();
    if (now >= end) return;
    int remainingMs = static_cast<int>((end - now + 999) / 1000);
    sleepOnDescriptors(std::min(remainingMs, sleepSliceMs));
    core::enter();
  }
}

void idle() {
  core::enter();
  if (core::underTest()) {
    core::testIdle();
    return;
  }
  const bool keyWasWaiting = core::keyWaiting();
  core::serviceLines();
  tty::readInput();
  tty::renderScreen();
  // A key that came in just now goes to the door at once. One that was waiting
  // already is left for the door to take when it wants it: a wait that reads no
  // keys (a hang-up pause, a full transmit ring) must still sleep, not spin.
  if (core::keyWaiting() && !keyWasWaiting) return;
  sleepOnDescriptors(sleepSliceMs);
}

}  // namespace platform
