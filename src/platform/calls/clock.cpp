// The clock calls: time of day and date, delay and idle, and the machine's own
// microsecond time base, all on the host's steady clock.
#include "platform/calls/clock.h"

#include <algorithm>
#include <vector>

#include "platform/calls/call_step.h"
#include "platform/calls/console.h"
#include "platform/calls/day_clock.h"
#include "platform/calls/keyboard.h"
#include "platform/host/host_services.h"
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
  serviceLines();
  takeHostKeys();
  host::hostServices().showScreen(screenView());
}

// What woke a sleep is taken in at once.
void takeWhatWoke(host::Wake wake) {
  if (wake == host::Wake::deadline) return;
  serviceLines();
  takeHostKeys();
}

uint64_t hostDeadline(uint64_t machineDeadline) { return clock.machineBaseMicros + machineDeadline; }

}  // namespace

void startClock() {
  const host::LocalTime now = host::hostServices().localTime();
  clock.day = DayClock{now.millisecondOfDay, Date{now.year, now.month, now.day}, now.monotonicMicros};
  clock.machineBaseMicros = now.monotonicMicros;
}

void setTimeOfDay(TimeOfDay time) {
  const uint64_t now = steadyMicros();
  clock.day = DayClock{millisecondOfDay(time), dateAt(clock.day, now), now};
}

uint64_t machineMicros() { return steadyMicros() - clock.machineBaseMicros; }

TimeOfDay timeOfDay() {
  beginCall();
  return timeOfDayAt(clock.day, steadyMicros());
}

Date date() {
  beginCall();
  return dateAt(clock.day, steadyMicros());
}

void delay(uint16_t milliseconds) {
  beginCall();
  const uint64_t end = machineMicros() + milliseconds * 1000ull;
  for (;;) {
    serviceWhileWaiting();
    const uint64_t now = machineMicros();
    if (now >= end) return;
    takeWhatWoke(host::hostServices().sleepUntil(hostDeadline(std::min(end, now + sleepSliceMicros)),
                                                 lineDescriptors()));
    beginCall();
  }
}

void idle() {
  beginCall();
  const bool keyWasWaiting = keyWaiting();
  serviceWhileWaiting();
  // A key that came in just now goes to the door at once. One that was waiting
  // already is left for the door to take when it wants it: a wait that reads no
  // keys (a hang-up pause, a full transmit ring) must still sleep, not spin.
  if (keyWaiting() && !keyWasWaiting) return;
  takeWhatWoke(host::hostServices().releaseTimeSlice(hostDeadline(machineMicros() + sleepSliceMicros),
                                                       lineDescriptors()));
}

}  // namespace platform
