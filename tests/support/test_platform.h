// The platform as in-process tests drive it: host services with a virtual clock,
// scripted keys and actions, the cell screen, no terminal, the DOS output kept byte
// for byte. Only tests include this header.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/calls/console.h"
#include "platform/platform.h"

namespace platform::test {

struct Options {
  TimeOfDay start{10, 0, 0, 0};
  Date date{1994, 3, 7};
  bool colourDisplay = true;
  bool ansiDriver = true;
  uint32_t randomSeed = 1;
};

// Installs the test's host services and starts a fresh machine: blank screen (light
// grey on black, cursor at 1,1), empty keyboard, the virtual clock at options.start,
// the emulated PC reset, no terminal. Call before every run.
void reset(const Options& options = {});

// Back to the host platform: the POSIX host's services, and a fresh machine from the
// environment's settings at the next runProgram. For tests of the host side, in a
// child process of their own.
void useHostPlatform();

// Virtual time in milliseconds since reset.
uint64_t nowMs();
void setTime(TimeOfDay time);
void advanceMs(uint32_t milliseconds);

void typeKeys(std::string_view codes);
void typeExtendedKey(uint8_t scanCode);

// Runs `action` once, at the first platform call at or after virtual time `ms`.
void at(uint64_t ms, std::function<void()> action);
// Runs `action` once, right before the n-th dosPutChar from now (n >= 1).
void afterOutputChars(uint32_t n, std::function<void()> action);
// Runs `action` at every idle() that sleeps, before its sleep (as a caller acts while
// the door waits), until it returns false.
void everyIdle(std::function<bool()> action);

// Runs `mainProgram` as a whole program with runProgram (arguments: the program's
// name alone unless given) and returns its exit code.
int run(std::function<void()> mainProgram, const std::vector<std::string>& arguments = {"QUANDREL"});

// Row `row` (1-25) of the screen as its 80 characters.
std::string rowText(int row);
// Everything that went through dosPutChar since reset, byte for byte.
const std::string& dosOutput();
// The deadline (virtual microseconds) of each sleep idle() or idleUntil() asked the
// host for since reset, in order; one that returned without sleeping asked none. The
// host keeps to it: the sleep lasts to that deadline unless a key is typed, a
// descriptor the wait watches is ready (a scripted line's far side acted), or an
// interrupt handler ran, and then ends at that moment of virtual time.
const std::vector<uint64_t>& idleDeadlines();
// The same for the host's other sleeps (delay, the wait for a line to open), in order;
// UINT64_MAX for a sleep without a deadline.
const std::vector<uint64_t>& otherSleepDeadlines();
// The lines the platform gave the host's log since reset (standard error for the
// POSIX host), each as written ("quandrel: ...").
const std::vector<std::string>& hostReports();

}  // namespace platform::test
