// The clock calls: time of day and date, delay and idle, and the machine's own
// microsecond time base, all on the host's steady clock.
#include <algorithm>
#include <vector>

#include "platform/core.h"
#include "platform/day_clock.h"
#include "platform/host/host_services.h"
#include "platform/machine_clock.h"
#include "platform/pc/machine.h"

namespace platform {

namespace {

// Longest single sleep of a wait: short enough that the lines are serviced often,
// long enough that a waiting door costs next to nothing. Keys and line bytes wake
// the sleep at once.
constexpr uint64_t sleepSliceMicros = 4000;

struct Clock {
  DayClock day;                    // its base on the host's steady clock
  uint64_t machineBaseMicros = 0;  // the steady clock when the machine was started
};

Clock clock;

uint64_t steadyMicros() { return host::hostServices().monotonicMicros(); }

// The line descriptors a wait sleeps on; kept between calls: no allocation per wait.
std::vector<pollfd>& lineDescriptors() {
  static std::vector<pollfd> descriptors;
  descriptors.clear();
  pc::addPollDescriptors(descriptors);
  return descriptors;
}

// A wait's own work before it sleeps: the lines, the keys, the screen.
void serviceWhileWaiting() {
  core::serviceLines();
  core::takeHostKeys();
  host::hostServices().showScreen(core::screenView());
}

// What woke a sleep is taken in at once.
void takeWhatWoke(host::Wake wake) {
  if (wake == host::Wake::deadline) return;
  core::serviceLines();
  core::takeHostKeys();
}

uint64_t hostDeadline(uint64_t machineDeadline) { return clock.machineBaseMicros + machineDeadline; }

}  // namespace

namespace core {

void startClock() {
  const host::LocalTime now = host::hostServices().localTime();
  clock.day = DayClock{now.millisecondOfDay, Date{now.year, now.month, now.day}, now.monotonicMicros};
  clock.machineBaseMicros = now.monotonicMicros;
}

void setTimeOfDay(TimeOfDay time) {
  const uint64_t now = steadyMicros();
  clock.day = DayClock{millisecondOfDay(time), dateAt(clock.day, now), now};
}

}  // namespace core

uint64_t machineMicros() { return steadyMicros() - clock.machineBaseMicros; }

TimeOfDay timeOfDay() {
  core::enter();
  return timeOfDayAt(clock.day, steadyMicros());
}

Date date() {
  core::enter();
  return dateAt(clock.day, steadyMicros());
}

void delay(uint16_t milliseconds) {
  core::enter();
  const uint64_t end = machineMicros() + milliseconds * 1000ull;
  for (;;) {
    serviceWhileWaiting();
    const uint64_t now = machineMicros();
    if (now >= end) return;
    takeWhatWoke(host::hostServices().sleepUntil(hostDeadline(std::min(end, now + sleepSliceMicros)),
                                                 lineDescriptors()));
    core::enter();
  }
}

void idle() {
  core::enter();
  const bool keyWasWaiting = core::keyWaiting();
  serviceWhileWaiting();
  // A key that came in just now goes to the door at once. One that was waiting
  // already is left for the door to take when it wants it: a wait that reads no
  // keys (a hang-up pause, a full transmit ring) must still sleep, not spin.
  if (core::keyWaiting() && !keyWasWaiting) return;
  takeWhatWoke(host::hostServices().releaseTimeSlice(hostDeadline(machineMicros() + sleepSliceMicros),
                                                       lineDescriptors()));
}

}  // namespace platform
