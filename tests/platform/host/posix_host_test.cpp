// The platform on the POSIX host, each test in a child process of its own (the test
// platform's host services stay installed in a process once reset).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <csignal>
#include <cstdio>
#include <ctime>

#include "platform/calls/keyboard.h"
#include "platform/host/host_services.h"
#include "platform/platform.h"
#include "platform/tty/signal_handlers.h"
#include "support/test_platform.h"

namespace {

using namespace platform;

int secondOfDay(const std::tm& t) { return (t.tm_hour * 60 + t.tm_min) * 60 + t.tm_sec; }

void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  endProgram(3);
}

// Runs on the host platform: the first reading agrees with localtime, and later
// readings never go back (a wrap at midnight moves the date on).
void hostClockMain() {
  std::time_t before = std::time(nullptr);
  TimeOfDay first = timeOfDay();
  Date firstDate = date();
  std::time_t after = std::time(nullptr);
  std::tm low{}, high{};
  localtime_r(&before, &low);
  localtime_r(&after, &high);
  int reading = (first.hour * 60 + first.minute) * 60 + first.second;
  if (secondOfDay(high) >= secondOfDay(low)) {
    if (reading < secondOfDay(low) || reading > secondOfDay(high)) fail("time of day differs from localtime");
    if (firstDate.year != high.tm_year + 1900 || firstDate.month != high.tm_mon + 1 || firstDate.day != high.tm_mday)
      fail("date differs from localtime");
  }
  long previous = -1;
  for (int i = 0; i < 20000; ++i) {
    TimeOfDay t = timeOfDay();
    long hundredths = ((t.hour * 60L + t.minute) * 60L + t.second) * 100L + t.hundredths;
    if (date().day != firstDate.day) hundredths += 8'640'000L;
    if (hundredths < previous) fail("time of day went back");
    previous = hundredths;
  }
  std::fprintf(stderr, "clock readings agree\n");
}

void reportExit() { std::fprintf(stderr, "exit procedure ran\n"); }

TEST(HostPlatformDeathTest, ClockStartsAtLocalTimeAndNeverGoesBack) {
  EXPECT_EXIT(
      {
        setenv("QUANDREL_SCREEN", "none", 1);
        test::useHostPlatform();
        std::exit(runProgram({"Q"}, hostClockMain));
      },
      ::testing::ExitedWithCode(0), "clock readings agree");
}

TEST(HostPlatformDeathTest, RunEndsThroughTheExitChainWithTheCode) {
  EXPECT_EXIT(
      {
        setenv("QUANDREL_SCREEN", "none", 1);
        test::useHostPlatform();
        std::exit(runProgram({"Q"}, [] {
          setExitProcedure(reportExit);
          dosPutChar('x');
          idle();
          delay(1);
          endProgram(5);
        }));
      },
      ::testing::ExitedWithCode(5), "exit procedure ran");
}

// An exit procedure that a hang-up signal reaches half-way: it still runs to its end.
void exitProcedureHitBySignal() {
  raise(SIGHUP);
  delay(1);
  idle();
  std::fprintf(stderr, "exit procedure finished\n");
}

TEST(HostPlatformDeathTest, AnEndSignalDuringTheExitProceduresLetsThemFinish) {
  EXPECT_EXIT(
      {
        setenv("QUANDREL_SCREEN", "none", 1);
        test::useHostPlatform();
        std::exit(runProgram({"Q"}, [] {
          tty::installSignalHandlers();
          setExitProcedure(exitProcedureHitBySignal);
          endProgram(7);
        }));
      },
      ::testing::ExitedWithCode(7), "exit procedure finished");
}

long monotonicMillis() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000L + now.tv_nsec / 1'000'000L;
}

// A wait that reads no keys (the hang-up pause, a full transmit ring) while the
// sysop has typed one: each idle() still gives its time slice away. A lower bound
// only: poll() never returns before its time-out when nothing wakes it.
void keyLeftWaitingMain() {
  pushKeyCode('x');
  const long start = monotonicMillis();
  for (int pass = 0; pass < 10; ++pass) idle();
  const long elapsed = monotonicMillis() - start;
  if (!keyPressed()) fail("the waiting key was lost");
  if (elapsed < 20) fail("idle() returned at once while a key was waiting");
  std::fprintf(stderr, "idle slept\n");
}

TEST(HostPlatformDeathTest, IdleSleepsWhileAKeyIsLeftWaiting) {
  EXPECT_EXIT(
      {
        setenv("QUANDREL_SCREEN", "none", 1);
        test::useHostPlatform();
        std::exit(runProgram({"Q"}, keyLeftWaitingMain));
      },
      ::testing::ExitedWithCode(0), "idle slept");
}

// An end signal that comes after the program's last look and before its sleep ends
// the sleep however long it was to last, and the next platform call ends the program.
void signalBeforeASleepMain() {
  raise(SIGTERM);  // noted by the handler; no platform call takes it before the sleep
  const host::HostServices& host = host::hostServices();
  const uint64_t deadline = host.monotonicMicros() + 60'000'000;
  host.sleepUntil(deadline, {});
  if (host.monotonicMicros() >= deadline) fail("the sleep did not end for the signal");
  std::fprintf(stderr, "woken for the signal\n");
  idle();
  fail("the end request was not taken");
}

TEST(HostPlatformDeathTest, AnEndSignalJustBeforeALongSleepEndsIt) {
  EXPECT_EXIT(
      {
        setenv("QUANDREL_SCREEN", "none", 1);
        test::useHostPlatform();
        std::exit(runProgram({"Q"}, signalBeforeASleepMain));
      },
      ::testing::ExitedWithCode(128 + SIGTERM), "woken for the signal");
}

TEST(HostPlatformDeathTest, BadSettingStopsWithStatusTwo) {
  EXPECT_EXIT(
      {
        setenv("QUANDREL_SCREEN", "window", 1);
        test::useHostPlatform();
        std::exit(runProgram({"Q"}, [] { std::fprintf(stderr, "main ran\n"); }));
      },
      ::testing::ExitedWithCode(2), "^quandrel: QUANDREL_SCREEN=window: expected tty or none\n$");
}

}  // namespace
