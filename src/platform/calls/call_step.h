// The step every platform call starts with, and the service of the lines it and the
// waits share. Internal to the platform.
#pragma once

namespace platform {

// Asks the host for an end request (an end signal: the program ends with its code),
// lets the emulated CPU take its pending interrupts and, at most about once per
// millisecond of machine time, services the lines. Re-entry (from an interrupt
// handler, or from what the host does at the request) does nothing.
void beginCall();
// Services the lines now, whatever the time since the last service (the waits do).
void serviceLines();
// While held (the exit procedures run), an end request does not end the program: the
// procedures give the port and the screen back, and the program is ending anyway.
void holdEndRequests(bool hold);
// The line service counts from machine time 0 again (a fresh machine).
void resetCallStep();

}  // namespace platform
