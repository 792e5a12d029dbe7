// The nodes benchmark: what many doors cost the host while their callers sit at a
// prompt, and how fast each answers while all of them play.
//
//   scripts/bench          (builds build-bench/ and runs it after the caller benchmark), or
//   build-bench/bench/nodes_bench [--door PATH] [--questions ZXQUANDR.DAT]
//       [--counts 1,8,32,100] [--wait SECONDS]
//
// For each count N it starts N real doors, each listening on loopback with telnet
// (QUANDREL_COM1=tcp-listen:...,telnet) in a directory of its own, with the door's own
// 10 s answer time-out, and connects a scripted telnet caller to each (one thread per
// caller). Beside them run N bare processes that sleep 55 ms at a time and N that
// sleep 1 s at a time: the yardstick of this host, what waking that often costs here;
// and N that wake every 11 s and send a question screen's bytes over loopback TCP in
// one write: what the answer prompt's time-out and its new screen cost any program.
// - waiting: all N sit at the colour question (a 45 s wait) for up to --wait seconds
//   (30 by default), then, having taken colour, at the answer prompt for --wait
//   seconds without typing, timing out every 11 s as the default time-out has it and
//   writing the next question each time. Wake-ups are the doors' voluntary context
//   switches (each sleep ends in one wake), CPU their run time from
//   /proc/PID/task/*/schedstat, over the same seconds as the sleepers'.
// - memory: /proc/PID/smaps_rollup of each door: its anonymous Pss (the door's own
//   memory) and its whole Pss (with its share of the program and the libraries).
// - playing: every caller answers question after question, thinking 10 to 30 ms
//   (pseudo-random, the same every run) before each key; key → first byte is the time
//   from the send() of the key to the arrival of the first byte of its echo.
// It also leaves one door waiting for its caller on tcp-listen for a few seconds and
// counts its wake-ups there. A count that this host's memory or descriptors cannot
// hold is lowered, and the output says so. Exit status 0 only when every figure is
// within its bound.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "door_probes.h"
#include "door_session.h"
#include "figures.h"

namespace bench {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view colourQuestion = "Do you want ANSI/GRAPHICS? [y/n] ";
constexpr std::string_view screenEnd = "Enter Answer: [1,2,3,4,<Q>uit to ZENTARIO]? \x1b[00;40m";
constexpr std::string_view echoColour = "\x1b[34;40;1m";
constexpr auto listeningSpan = 5s;
// A door at the answer prompt times out and writes the next question every 11 s; a
// question screen with colour is about this long.
constexpr auto answerCycle = 11s;
constexpr size_t questionScreenBytes = 730;

// The bounds.
constexpr double wakeUpsBound = 0.2;         // a second, per door waiting at a prompt
constexpr double cpuToSleeperBound = 1.5;    // a door's CPU at a prompt ÷ a bare 1 s sleeper's
constexpr double hundredDoorsBound = 0.1;    // % of a core for 100 doors in a wait
constexpr double tailLatencyBoundMs = 1.5;   // key → first byte, 99th percentile
constexpr double pssBoundMiB = 0.5;

// Per door: two descriptors here (the caller's socket, the door's standard error),
// and a few MiB of memory while it starts; two sleepers beside it.
constexpr long descriptorsPerDoor = 2;
constexpr long kibPerDoor = 16 * 1024;

struct Options {
  std::string door = QUANDREL_BENCH_DOOR_DEFAULT;
  std::string questions = QUANDREL_BENCH_QUESTIONS_DEFAULT;
  std::vector<int> counts = {1, 8, 32, 100};
  int waitSeconds = 30;
};

long memAvailableKib() {
  std::ifstream meminfo("/proc/meminfo");
  for (std::string line; std::getline(meminfo, line);) {
    if (line.rfind("MemAvailable:", 0) == 0) return std::strtol(line.c_str() + 13, nullptr, 10);
  }
  return -1;
}

// The count this host can hold, with the reason when it is lower than asked.
int feasibleCount(int wanted, std::string& why) {
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  const long byDescriptors = (static_cast<long>(files.rlim_cur) - 64) / descriptorsPerDoor;
  const long memory = memAvailableKib();
  const long byMemory = memory < 0 ? wanted : memory / 2 / kibPerDoor;
  long count = wanted;
  if (byDescriptors < count) {
    count = byDescriptors;
    why = "only " + std::to_string(files.rlim_cur) + " descriptors";
  }
  if (byMemory < count) {
    count = byMemory;
    why = "only " + std::to_string(memory / 1024) + " MiB of memory available";
  }
  return static_cast<int>(std::max(1L, count));
}

// ------------------------------------------------------------------ one caller

struct Caller {
  std::unique_ptr<DoorSession> door;
  Clock::time_point colourQuestionAt;
  std::string error;
  std::vector<double> latenciesMs;
};

bool reachColourQuestion(Caller& caller) {
  if (!caller.door->readThrough(colourQuestion, 120s, 120s)) return caller.error = "the colour question did not come", false;
  caller.colourQuestionAt = Clock::now();
  return true;
}

bool takeColour(Caller& caller) {
  DoorSession& door = *caller.door;
  if (!door.send("y")) return caller.error = "the door hung up at the colour question", false;
  if (!door.readThrough(screenEnd, 120s, 300s)) return caller.error = "the first question did not come", false;
  return true;
}

// Answers `answers` questions, thinking 10 to 30 ms before each key. A key that the
// wait's purge took (it came a moment before the wait began) is typed again, untimed.
void play(Caller& caller, int answers, unsigned seed) {
  DoorSession& door = *caller.door;
  std::mt19937 random(seed);
  for (int n = 0; n < answers && caller.error.empty(); ++n) {
    door.idleFor(std::chrono::microseconds(std::uniform_int_distribution<int>(10'000, 30'000)(random)));
    door.discardUnread();
    const char key = "1234"[n % 4];
    bool answered = false;
    for (int attempt = 0; attempt < 3 && !answered; ++attempt) {
      const auto sent = Clock::now();
      if (!door.send(std::string_view(&key, 1))) return void(caller.error = "the door hung up");
      const std::optional<Reply> reply = door.readThrough(screenEnd, 2s, 300s);
      if (!reply) {
        if (door.anythingUnread()) return void(caller.error = "the reply did not end at a prompt");
        continue;
      }
      if (!reply->bytes.starts_with(std::string(echoColour) + key)) return void(caller.error = "no echo");
      if (attempt == 0) caller.latenciesMs.push_back(millisecondsOf(reply->firstByte - sent));
      answered = true;
    }
    if (!answered) caller.error = "three keys had no answer";
  }
}

template <typename Work>
void eachCaller(std::vector<Caller>& callers, Work work) {
  std::vector<std::thread> threads;
  for (size_t i = 0; i < callers.size(); ++i) threads.emplace_back([&, i] { work(callers[i], i); });
  for (std::thread& thread : threads) thread.join();
}

// ------------------------------------------------------------------ the figures

struct Snapshot {
  double doorsCpu = 0;
  long doorsWakeUps = 0;
  double fastSleepersCpu = 0;
  double slowSleepersCpu = 0;
  double screenWritersCpu = 0;
};

struct Sleepers {
  std::vector<std::unique_ptr<BareSleeper>> fast;     // 55 ms at a time
  std::vector<std::unique_ptr<BareSleeper>> slow;     // 1 s at a time
  std::vector<std::unique_ptr<BareSleeper>> writers;  // a screen every 11 s
};

double cpuOf(const std::vector<std::unique_ptr<BareSleeper>>& sleepers) {
  double seconds = 0;
  for (const auto& sleeper : sleepers) seconds += scheduledCpuSeconds(sleeper->pid()).value_or(0);
  return seconds;
}

Snapshot snapshot(const std::vector<Caller>& callers, const Sleepers& sleepers) {
  Snapshot s;
  for (const Caller& caller : callers) {
    s.doorsCpu += scheduledCpuSeconds(caller.door->pid()).value_or(0);
    s.doorsWakeUps += std::max(0L, threadsStatusSum(caller.door->pid(), "voluntary_ctxt_switches"));
  }
  s.fastSleepersCpu = cpuOf(sleepers.fast);
  s.slowSleepersCpu = cpuOf(sleepers.slow);
  s.screenWritersCpu = cpuOf(sleepers.writers);
  return s;
}

// What N doors cost over one window at a prompt, beside the sleepers.
struct Window {
  double seconds = 0;
  double wakeUpsPerDoor = 0;
  double doorsCpuPercent = 0;  // all doors together, % of a core
  double doorCpuPercent = 0;   // one door on average
  double fastSleeperPercent = 0;
  double slowSleeperPercent = 0;
  double screenWritersPercent = 0;  // all N bare screen writers together
};

Window measureWindow(std::vector<Caller>& callers, const Sleepers& sleepers, Clock::duration span) {
  const Snapshot before = snapshot(callers, sleepers);
  const auto started = Clock::now();
  eachCaller(callers, [span](Caller& caller, size_t) { caller.door->idleFor(span); });
  Window w;
  w.seconds = secondsOf(Clock::now() - started);
  const Snapshot after = snapshot(callers, sleepers);
  const double doors = static_cast<double>(callers.size());
  w.wakeUpsPerDoor = static_cast<double>(after.doorsWakeUps - before.doorsWakeUps) / w.seconds / doors;
  w.doorsCpuPercent = 100 * (after.doorsCpu - before.doorsCpu) / w.seconds;
  w.doorCpuPercent = w.doorsCpuPercent / doors;
  w.fastSleeperPercent = 100 * (after.fastSleepersCpu - before.fastSleepersCpu) / w.seconds / doors;
  w.slowSleeperPercent = 100 * (after.slowSleepersCpu - before.slowSleepersCpu) / w.seconds / doors;
  w.screenWritersPercent = 100 * (after.screenWritersCpu - before.screenWritersCpu) / w.seconds;
  return w;
}

struct CountResult {
  int asked = 0;
  int count = 0;
  std::string lowered;  // why fewer doors ran than asked
  std::string problem;  // why figures are missing
  Window colour;        // all at the colour question (45 s): nothing but the wait
  Window answer;        // all at the answer prompt, timing out every 11 s
  double pssMiB = 0;      // per door, the largest
  double privateMiB = 0;  // its anonymous part: the door's own memory, shared with nobody
  double p50 = 0;
  double p99 = 0;
  size_t answers = 0;
};

// The colour question waits 45 s: the window there ends a few seconds before the
// first door's wait does.
Clock::duration colourWindow(const std::vector<Caller>& callers, int waitSeconds) {
  Clock::time_point first = Clock::now();
  for (const Caller& caller : callers) first = std::min(first, caller.colourQuestionAt);
  const Clock::duration left = first + 42s - Clock::now();
  return std::min<Clock::duration>(std::chrono::seconds(waitSeconds), left);
}

template <typename Step>
bool everyCaller(std::vector<Caller>& callers, CountResult& result, Step step) {
  eachCaller(callers, [step](Caller& caller, size_t) { step(caller); });
  for (const Caller& caller : callers)
    if (!caller.error.empty()) return result.problem = caller.error, false;
  return true;
}

void measureMemory(const std::vector<Caller>& callers, CountResult& result) {
  long pss = 0;
  long anonymous = 0;
  for (const Caller& caller : callers) {
    pss = std::max(pss, rollupKib(caller.door->pid(), "Pss"));
    anonymous = std::max(anonymous, rollupKib(caller.door->pid(), "Pss_Anon"));
  }
  result.pssMiB = static_cast<double>(pss) / 1024;
  result.privateMiB = static_cast<double>(anonymous) / 1024;
}

CountResult runCount(const Options& options, int asked) {
  CountResult result;
  result.asked = asked;
  result.count = feasibleCount(asked, result.lowered);
  std::fprintf(stderr, "nodes_bench: %d doors\n", result.count);
  DoorSetting setting;
  setting.doorPath = options.door;
  setting.questionsPath = options.questions;
  setting.arguments.clear();  // the door's own 10 s answer time-out
  Sleepers sleepers;
  for (int i = 0; i < result.count; ++i) {
    sleepers.fast.push_back(std::make_unique<BareSleeper>(55ms));
    sleepers.slow.push_back(std::make_unique<BareSleeper>(1s));
    sleepers.writers.push_back(std::make_unique<BareSleeper>(answerCycle, questionScreenBytes));
  }
  std::vector<Caller> callers(static_cast<size_t>(result.count));
  for (Caller& caller : callers) {
    caller.door = std::make_unique<DoorSession>(setting);
    if (!caller.door->error().empty()) return result.problem = caller.door->error(), result;
  }
  if (!everyCaller(callers, result, reachColourQuestion)) return result;
  const Clock::duration colourSpan = colourWindow(callers, options.waitSeconds);
  if (colourSpan < 5s) return result.problem = "the doors took too long to start for a window at the colour question", result;
  result.colour = measureWindow(callers, sleepers, colourSpan);
  if (!everyCaller(callers, result, takeColour)) return result;
  result.answer = measureWindow(callers, sleepers, std::chrono::seconds(options.waitSeconds));
  measureMemory(callers, result);
  sleepers = Sleepers{};
  // Enough answers for a 99th percentile at every count.
  const int answersEach = std::max(10, 1000 / result.count);
  eachCaller(callers, [answersEach](Caller& caller, size_t i) { play(caller, answersEach, 9 + static_cast<unsigned>(i)); });
  std::vector<double> latencies;
  for (Caller& caller : callers) {
    if (!caller.error.empty() && result.problem.empty()) result.problem = caller.error;
    latencies.insert(latencies.end(), caller.latenciesMs.begin(), caller.latenciesMs.end());
    caller.door->hangUp();
  }
  result.answers = latencies.size();
  if (!latencies.empty()) {
    result.p50 = median(latencies);
    result.p99 = percentile(latencies, 0.99);
  }
  return result;
}

// One door left waiting for its caller on tcp-listen: its wake-ups over a few seconds.
std::optional<long> listeningWakeUps(const Options& options, std::string& why) {
  DoorSetting setting;
  setting.doorPath = options.door;
  setting.questionsPath = options.questions;
  setting.connect = false;
  DoorSession door(setting);
  if (!door.error().empty()) return why = door.error(), std::nullopt;
  door.idleFor(500ms);
  const long before = threadsStatusSum(door.pid(), "voluntary_ctxt_switches");
  door.idleFor(listeningSpan);
  const long after = threadsStatusSum(door.pid(), "voluntary_ctxt_switches");
  if (before < 0 || after < 0) return why = "no voluntary_ctxt_switches in /proc", std::nullopt;
  return after - before;
}

// ------------------------------------------------------------------ the report

bool within(const CountResult& r) {
  if (!r.problem.empty() || r.answers == 0) return false;
  bool pass = r.answer.wakeUpsPerDoor <= wakeUpsBound && r.p99 <= tailLatencyBoundMs &&
              r.colour.doorCpuPercent <= cpuToSleeperBound * r.colour.slowSleeperPercent &&
              r.answer.doorCpuPercent <= cpuToSleeperBound * r.answer.slowSleeperPercent;
  pass = pass && r.privateMiB <= pssBoundMiB;
  if (r.count >= 100) pass = pass && r.colour.doorsCpuPercent <= hundredDoorsBound;
  return pass;
}

std::string percent(double value) { return fixed(value, 4) + " %"; }

// A door's CPU in a window as a multiple of a bare 1 s sleeper's over the same seconds.
double toSleeper(const Window& w) { return w.slowSleeperPercent > 0 ? w.doorCpuPercent / w.slowSleeperPercent : 0; }

void printTable(const std::vector<CountResult>& results, int waitSeconds) {
  std::printf("| doors | wake-ups/s a door: colour question / answer prompt | CPU a door at the colour question "
              "(÷ bare 1 s sleeper) | all doors there | CPU a door at the answer prompt (÷ bare 1 s sleeper) | all "
              "doors there | as many bare screen writers | bare 55 ms / 1 s sleeper | Pss a door: private (all) | key → first byte p50 / p99 | "
              "result |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|---|\n");
  for (const CountResult& r : results) {
    const std::string doors = r.count == r.asked ? std::to_string(r.count)
                                                 : std::to_string(r.count) + " (of " + std::to_string(r.asked) + ")";
    if (!r.problem.empty() && r.answers == 0) {
      std::printf("| %s | not measured: %s | | | | | | | | | FAIL |\n", doors.c_str(), r.problem.c_str());
      continue;
    }
    std::printf("| %s | %s / %s | %s (%s) | %s | %s (%s) | %s | %s | %s / %s | %s MiB (%s MiB) | %s / %s ms (%zu answers) "
                "| %s |\n",
                doors.c_str(), fixed(r.colour.wakeUpsPerDoor, 3).c_str(), fixed(r.answer.wakeUpsPerDoor, 3).c_str(),
                percent(r.colour.doorCpuPercent).c_str(), fixed(toSleeper(r.colour), 2).c_str(),
                percent(r.colour.doorsCpuPercent).c_str(), percent(r.answer.doorCpuPercent).c_str(),
                fixed(toSleeper(r.answer), 2).c_str(), percent(r.answer.doorsCpuPercent).c_str(),
                percent(r.answer.screenWritersPercent).c_str(),
                percent(r.answer.fastSleeperPercent).c_str(), percent(r.answer.slowSleeperPercent).c_str(),
                fixed(r.privateMiB, 2).c_str(), fixed(r.pssMiB, 2).c_str(),
                fixed(r.p50, 2).c_str(), fixed(r.p99, 2).c_str(), r.answers, within(r) ? "PASS" : "FAIL");
  }
  std::printf("\nBounds: wake-ups at the answer prompt ≤ %.1f/s a door (the default 10 s answer time-out, %d s "
              "window); CPU of a door at a prompt ≤ %.1f × a bare 1 s sleeper's, at the colour question and at the "
              "answer prompt; 100 doors in a wait ≤ %.1f %% of a core together, at the colour question, where nothing "
              "but the wait runs (at the answer prompt each door also writes a new question screen at every time-out: "
              "shown beside as many bare processes that only wake every 11 s and send a screen's %zu bytes over "
              "loopback TCP, what that alone costs any program on this host); key → first "
              "byte p99 ≤ %.1f ms while all play (10-30 ms think time); a door's private memory (its anonymous Pss) ≤ %.1f "
              "MiB; the whole Pss beside it also holds the door's share of its program and libraries, which falls "
              "as more doors share them.\n",
              wakeUpsBound, waitSeconds, cpuToSleeperBound, hundredDoorsBound, questionScreenBytes, tailLatencyBoundMs,
              pssBoundMiB);
  for (const CountResult& r : results) {
    if (!r.lowered.empty()) std::printf("%d doors instead of %d: %s.\n", r.count, r.asked, r.lowered.c_str());
    if (!r.problem.empty()) std::printf("%d doors: %s.\n", r.count, r.problem.c_str());
    std::printf("%d doors: windows of %.0f s at the colour question and %.0f s at the answer prompt.\n", r.count,
                r.colour.seconds, r.answer.seconds);
  }
}

bool parseCounts(const std::string& text, std::vector<int>& counts) {
  counts.clear();
  std::stringstream list(text);
  for (std::string item; std::getline(list, item, ',');) {
    const int count = std::atoi(item.c_str());
    if (count < 1) return false;
    counts.push_back(count);
  }
  return !counts.empty();
}

bool parseOptions(int argc, char** argv, Options& options) {
  return parseBenchOptions(argc, argv, options.door, options.questions, [&](std::string_view option, const char* value) {
    if (option == "--counts") return parseCounts(value, options.counts);
    if (option != "--wait") return false;
    options.waitSeconds = std::atoi(value);
    return options.waitSeconds >= 1;
  });
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  bench::Options options;
  if (!bench::parseOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: nodes_bench [--door PATH] [--questions ZXQUANDR.DAT] [--counts 1,8,32,100] [--wait SECONDS]\n");
    return 2;
  }
  if (!bench::checkDoorFiles("nodes_bench", options.door, options.questions)) return 2;
  std::vector<bench::CountResult> results;
  bool pass = true;
  for (const int count : options.counts) {
    results.push_back(bench::runCount(options, count));
    pass = pass && bench::within(results.back());
  }
  bench::printTable(results, options.waitSeconds);
  std::string why;
  const std::optional<long> listening = bench::listeningWakeUps(options, why);
  if (listening) {
    std::printf("A door waiting for its caller on tcp-listen: %ld wake-ups in %lld s (bound: none). %s\n", *listening,
                static_cast<long long>(bench::listeningSpan.count()), *listening == 0 ? "PASS" : "FAIL");
  } else {
    std::printf("A door waiting for its caller on tcp-listen: not measured: %s. FAIL\n", why.c_str());
  }
  pass = pass && listening && *listening == 0;
  return pass ? 0 : 1;
}
