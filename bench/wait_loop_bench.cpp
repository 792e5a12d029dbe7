// What the door's waits cost on the host: the CPU share of a wait loop over about a
// second of real time with no terminal, shaped like the answer wait (key pending,
// time of day, idle) or like a wait that reads no keys while the sysop has typed one
// (the hang-up pause, a full transmit ring); and the rate of local character output.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdint>

#include "platform/calls/keyboard.h"
#include "platform/calls/run_entry.h"
#include "platform/host/posix_host.h"
#include "platform/pc/machine.h"
#include "platform/platform.h"

namespace {

uint64_t nanosOf(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(now.tv_nsec);
}

void prepareMachine() {
  static bool prepared = false;
  if (prepared) return;
  host::installHostServices(host::posixHostServices());
  pc::configureFromEnvironment();
  platform::startMachine({});
  prepared = true;
}

void waitLoop(benchmark::State& state, bool readsKeys) {
  prepareMachine();
  platform::clearKeyboard();
  if (!readsKeys) platform::pushKeyCode('x');
  const uint64_t waitNanos = 1'000'000'000;
  uint64_t passes = 0, cpuNanos = 0, wallNanos = 0;
  for (auto _ : state) {
    uint64_t wallStart = nanosOf(CLOCK_MONOTONIC);
    uint64_t cpuStart = nanosOf(CLOCK_PROCESS_CPUTIME_ID);
    uint8_t lastSecond = 0;
    while (nanosOf(CLOCK_MONOTONIC) - wallStart < waitNanos) {
      if (readsKeys && platform::keyPressed()) platform::readKey();
      lastSecond = platform::timeOfDay().second;
      platform::idle();
      ++passes;
    }
    benchmark::DoNotOptimize(lastSecond);
    cpuNanos += nanosOf(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
    wallNanos += nanosOf(CLOCK_MONOTONIC) - wallStart;
  }
  state.counters["cpu_percent"] = 100.0 * static_cast<double>(cpuNanos) / static_cast<double>(wallNanos);
  state.counters["passes_per_s"] = static_cast<double>(passes) * 1e9 / static_cast<double>(wallNanos);
}
BENCHMARK_CAPTURE(waitLoop, answerWait, true)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(waitLoop, keyLeftWaiting, false)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void localOutput(benchmark::State& state) {
  prepareMachine();
  const char line[] = "\x1b[33;40;1mWhich planet has the most moons?\x1b[00;40m\r\n";
  for (auto _ : state) {
    for (const char* c = line; *c != '\0'; ++c) platform::dosPutChar(static_cast<uint8_t>(*c));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(sizeof line - 1));
}
BENCHMARK(localOutput);

}  // namespace

BENCHMARK_MAIN();
