// The step every platform call starts with: the host's end request, the interrupts
// the emulated CPU takes between two calls, and the throttled service of the lines.
#include "platform/calls/call_step.h"

#include <cstdint>
#include <optional>

#include "platform/calls/clock.h"
#include "platform/host/host_services.h"
#include "platform/pc/machine.h"
#include "platform/platform.h"

namespace platform {

namespace {

struct CallStep {
  bool entering = false;         // inside beginCall(): no second dispatch
  bool endRequestsHeld = false;  // the exit procedures are running
  uint64_t lastLineService = 0;  // machine time of the last service of the lines
};

CallStep step;

// The lines' system work costs a system call or more: port I/O, which a polling driver
// does in tight loops, leaves it to one service per millisecond of machine time.
constexpr uint64_t lineServiceIntervalMicros = 1000;

// Clears the re-entry flag however beginCall() is left, endProgram included.
struct EnterGuard {
  EnterGuard() { step.entering = true; }
  ~EnterGuard() { step.entering = false; }
  EnterGuard(const EnterGuard&) = delete;
  EnterGuard& operator=(const EnterGuard&) = delete;
};

}  // namespace

void beginCall() {
  if (step.entering) return;
  // Outside the guard: what the host does here may itself call the platform and still
  // have its interrupts taken.
  const std::optional<int> endCode = host::hostServices().takeEndRequest();
  if (endCode && !step.endRequestsHeld) endProgram(*endCode);
  EnterGuard guard;
  pc::deliverInterrupts();
  const uint64_t now = machineMicros();
  if (now - step.lastLineService >= lineServiceIntervalMicros || now < step.lastLineService) serviceLines();
}

void serviceLines() {
  const uint64_t now = machineMicros();
  step.lastLineService = now;
  pc::serviceLines(now);
}

void holdEndRequests(bool hold) { step.endRequestsHeld = hold; }

void resetCallStep() { step.lastLineService = 0; }

}  // namespace platform
