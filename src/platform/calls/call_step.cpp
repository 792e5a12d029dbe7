// The step every platform call starts with: the host's end request, the machine's
// step to now, the throttled whole service of the lines, and the interrupts the
// emulated CPU takes after them. The waits' steps around a sleep.
#include "platform/calls/call_step.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/calls/clock.h"
#include "platform/calls/run_entry.h"
#include "platform/host/host_services.h"
#include "platform/pc/machine.h"
#include "platform/platform.h"

namespace platform {

namespace {

struct CallStep {
  bool entering = false;         // inside a step: no second one, no dispatch
  bool endRequestsHeld = false;  // the exit procedures are running
  // Machine time of the last whole service of the lines, or of the last poll that
  // looked at all their descriptors.
  uint64_t lastLineLook = 0;
  uint64_t handlersSeen = 0;  // pc::handlersRun() when idle() last returned
};

CallStep step;

// Reading the host costs a system call: port I/O, which a polling driver does in
// tight loops, leaves it to one whole service per millisecond of machine time. A wait's
// poll looks at the lines too, so a waiting program reads only what has come.
constexpr uint64_t lineServiceIntervalMicros = 1000;

// Marks a step in progress however it is left (endProgram included): a handler's own
// platform calls start no step of their own.
struct EnterGuard {
  EnterGuard() { step.entering = true; }
  ~EnterGuard() { step.entering = false; }
  EnterGuard(const EnterGuard&) = delete;
  EnterGuard& operator=(const EnterGuard&) = delete;
};

// Outside the step's guard: what the host does here may itself call the platform and
// still have its interrupts taken.
void endOnHostRequest() {
  const std::optional<int> endCode = host::hostServices().takeEndRequest();
  if (endCode && !step.endRequestsHeld) endProgramOnSignal(*endCode);
}

void serviceWholeAt(uint64_t now) {
  step.lastLineLook = now;
  pc::serviceLines(now);
}

}  // namespace

void beginCall() { beginTimedCall(); }

uint64_t beginTimedCall() {
  if (step.entering) return machineMicros();
  endOnHostRequest();
  EnterGuard guard;
  const uint64_t now = machineMicros();
  if (now - step.lastLineLook >= lineServiceIntervalMicros || now < step.lastLineLook) {
    serviceWholeAt(now);
  } else {
    pc::stepMachine(now);
  }
  pc::deliverInterrupts();
  return now;
}

void beginScreenCall() {
  if (step.entering) return;
  endOnHostRequest();
  EnterGuard guard;
  pc::deliverInterrupts();
}

void serviceLines() {
  if (step.entering) return;
  EnterGuard guard;
  serviceWholeAt(machineMicros());
  pc::deliverInterrupts();
}

void stepBeforeSleep() {
  if (step.entering) return;
  EnterGuard guard;
  pc::serviceWaitingLines({}, machineMicros());
  pc::deliverInterrupts();
}

std::span<pollfd> waitDescriptors() {
  static std::vector<pollfd> descriptors;  // kept between calls: no allocation per wait
  descriptors.clear();
  pc::addWaitDescriptors(descriptors);
  return descriptors;
}

void stepAfterSleep(std::span<const pollfd> seen) {
  if (step.entering) return;
  EnterGuard guard;
  const uint64_t now = machineMicros();
  step.lastLineLook = now;
  pc::serviceWaitingLines(seen, now);
  pc::deliverInterrupts();
}

bool interruptsSinceLastLook() { return pc::handlersRun() != step.handlersSeen || pc::interruptPending(); }

void programLooks() { step.handlersSeen = pc::handlersRun(); }

void holdEndRequests(bool hold) { step.endRequestsHeld = hold; }

void resetCallStep() {
  step.lastLineLook = 0;
  step.handlersSeen = pc::handlersRun();
}

}  // namespace platform
