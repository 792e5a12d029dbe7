// The step every platform call starts with, and the steps of the machine that it and
// the waits share. Internal to the platform.
#pragma once

#include <poll.h>

#include <cstdint>
#include <span>

namespace platform {

// Asks the host for an end request (an end signal: the program ends with its code),
// steps the machine to now (and, at most about once per millisecond of machine time,
// services the lines whole), then lets the emulated CPU take the interrupts pending.
// Re-entry (from an interrupt handler, or from what the host does at the request)
// does nothing.
void beginCall();
// The same, and the machine time the call runs at: what the step took, so that port
// I/O needs no second look at the clock.
uint64_t beginTimedCall();
// A call on the local screen alone: the host's end request and the interrupts already
// pending, but no step. Nothing on the screen is timed, and the next call that reads
// the clock or touches a port steps the machine to its time; the door writes each
// character with a port write and a screen call or two, and the step, with its look
// at the clock, is most of what each call costs.
void beginScreenCall();
// Services the lines whole now, whatever the time since the last service, and lets
// the CPU take what that raised.
void serviceLines();

// ---- the waits (delay and idle)
// Before a wait sleeps: what is due on the lines goes out, the UARTs take what the
// lines hold, and the CPU takes what that raised. No reads of the host: the sleep's
// poll shows whether anything came.
void stepBeforeSleep();
// The descriptors a wait sleeps on for the lines; valid until the next call.
std::span<pollfd> waitDescriptors();
// After a wait's sleep, with what its poll saw on waitDescriptors() (nothing for a
// sleep that ended at its deadline): the lines whose descriptors showed something
// take it in, every line does what is due, the CPU takes what that raised.
void stepAfterSleep(std::span<const pollfd> seen);
// True when an interrupt handler has run, or the controllers hold a request for the
// CPU, since the program last looked: since idle() last returned.
bool interruptsSinceLastLook();
// idle() returns: the program looks at what the handlers did from here.
void programLooks();

// While held (the exit procedures run), an end request does not end the program: the
// procedures give the port and the screen back, and the program is ending anyway.
void holdEndRequests(bool hold);
// The line service counts from machine time 0 again (a fresh machine).
void resetCallStep();

}  // namespace platform
