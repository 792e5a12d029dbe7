// The clock calls: time of day and date, delay and idle, and the machine's own
// microsecond time base, all on the host's steady clock.
#include "platform/calls/clock.h"

#include <algorithm>

#include "platform/calls/call_step.h"
#include "platform/calls/console.h"
#include "platform/calls/day_clock.h"
#include "platform/calls/keyboard.h"
#include "platform/host/host_services.h"
#include "platform/pc/machine.h"

namespace platform {

namespace {

// The longest sleep of idle() when nothing is due: one tick of the BIOS clock
// (65536 / 1.193182 MHz), for the waits that cannot say when their condition can
// change (a file lock, the transmitter of a line that gives no sign). A wait that
// can says so through idleUntil and sleeps to that time instead; keys, line input
// and the machine's own timed events wake either sooner.
constexpr uint64_t biosTickMicros = 54'925;

struct Clock {
  DayClock day;                    // its base on the host's steady clock
  uint64_t machineBaseMicros = 0;  // the steady clock when the machine was started
};

Clock clock;

uint64_t steadyMicros() { return host::hostServices().monotonicMicros(); }

// A wait's own work before it sleeps: what is due on the lines, the keys, the screen.
void workBeforeSleep() {
  stepBeforeSleep();
  takeHostKeys();
  host::hostServices().showScreen(screenView());
}

// What woke a sleep is taken in at once; a deadline is the machine's next event, due
// now, or the wait's own end.
void takeWhatWoke(host::Wake wake, std::span<const pollfd> descriptors) {
  stepAfterSleep(descriptors);
  if (wake == host::Wake::keys) takeHostKeys();
}

// The sleep ends at `limit` or at the machine's next timed event, whichever is first.
uint64_t sleepDeadline(uint64_t limit) { return std::min(limit, pc::nextEventMicros()); }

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
    workBeforeSleep();
    if (machineMicros() >= end) return;
    const std::span<pollfd> descriptors = waitDescriptors();
    const host::Wake wake = host::hostServices().sleepUntil(hostDeadline(sleepDeadline(end)), descriptors);
    takeWhatWoke(wake, descriptors);
    beginCall();
  }
}

namespace {

// idle() and idleUntil(): `limit` gives the machine time the sleep may last to when
// nothing comes sooner, asked once the wait's own work is done.
template <typename Limit>
void giveTimeSlice(Limit limit) {
  beginCall();
  const bool keyWasWaiting = keyWaiting();
  workBeforeSleep();
  // What a handler did, or a key that came in just now, goes to the program at once.
  // A key that was waiting already is left for the program to take when it wants it:
  // a wait that reads no keys (a hang-up pause, a full transmit ring) must still
  // sleep, not spin.
  if (interruptsSinceLastLook() || (keyWaiting() && !keyWasWaiting)) {
    programLooks();
    return;
  }
  const std::span<pollfd> descriptors = waitDescriptors();
  const uint64_t deadline = sleepDeadline(limit());
  const host::Wake wake = host::hostServices().releaseTimeSlice(hostDeadline(deadline), descriptors);
  takeWhatWoke(wake, descriptors);
  programLooks();
}

}  // namespace

void idle() {
  giveTimeSlice([] { return machineMicros() + biosTickMicros; });
}

void idleUntil(TimeOfDay wake) {
  giveTimeSlice([wake] {
    const uint64_t steady = steadyMicros();
    return steadyMicrosWhen(clock.day, steady, wake) - clock.machineBaseMicros;
  });
}

}  // namespace platform
