// The caller benchmark: what a telnet caller and the host pay for the door's waits.
//
//   scripts/bench          (builds build-bench/ and runs it), or
//   build-bench/bench/caller_bench [--door build-bench/quandrel]
//       [--questions build-bench/data/ZXQUANDR.DAT] [--answers 200]
//
// It starts the real door listening on loopback (QUANDREL_COM1=tcp-listen:...,telnet)
// in a fresh directory with the bundled question file and a drop file for COM1 at
// the speed of the row, plays a telnet caller who takes colour at the colour question
// and then answers question after question (once more as a browser, with telnet
// inside WebSocket frames, for key → first byte), and prints a Markdown table: each figure
// with its bound and PASS or FAIL. The exit status is 0 only when every row passes.
//
// How each figure is taken:
// - key → first byte: from the send() of the answer key (1 to 4) to the arrival of
//   the first byte of the echo, over --answers answers; the caller waits 10 to 40 ms
//   (pseudo-random, the same every run) after each question screen before it types,
//   so that keys meet the door's wait at every phase.
// - CPU while waiting: the door's run time over 10 s at the answer prompt with no
//   input, from /proc/PID/task/*/schedstat (nanoseconds), next to utime + stime of
//   /proc/PID/stat (whole clock ticks, too coarse alone for a bound of 0.05 %), and
//   the run time of a bare process that sleeps 55 ms at a time over the same span.
// - wake-ups while waiting: strace attached to the door (-f -p) for 5 s at the
//   prompt. Wake-ups are poll-family and sleep calls; an empty read is a read that
//   returns 0 or EAGAIN.
// - socket writes per screen: the data segments the caller's socket received over
//   a number of answers (tcpi_data_segs_in of TCP_INFO), untraced; see writesPerScreen.
// - `pace`: per reply to an answer (echo, verdict, next question screen), the time
//   from its first to its last byte over (bytes - 1) character times of 10 bits.
// - peak resident memory: VmHWM of /proc/PID/status before the caller hangs up.
// The door runs with /D60 (60 s per answer), so that one answer wait holds the whole
// waiting measurement. Every row is measured with the local screen off and again
// with it on in a pseudo-terminal (QUANDREL_SCREEN=tty, 80 x 25); `pace` with the
// screen on at 38400 bit/s only.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "door_probes.h"
#include "door_session.h"
#include "support/door_texts.h"

namespace bench {
namespace {

using namespace std::chrono_literals;

using door_texts::colourQuestion;
// With colour on, every question screen ends with the prompt in yellow and the reset.
const std::string screenEnd = door_texts::answerPrompt + "\x1b[00;40m";
constexpr std::string_view echoColour = "\x1b[34;40;1m";  // the answer is echoed in blue
constexpr auto waitingCpuSpan = 10s;
constexpr auto waitingTraceSpan = 5s;
constexpr int unpacedWriteScreens = 20;

double millisecondsOf(Clock::duration span) { return std::chrono::duration<double, std::milli>(span).count(); }
double secondsOf(Clock::duration span) { return std::chrono::duration<double>(span).count(); }

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// ------------------------------------------------------------------ the report

struct Row {
  std::string figure;
  std::string setting;
  std::string measured;
  std::string bound;
  bool pass = false;
};

// Characters as a terminal shows them: UTF-8 continuation bytes take no column.
size_t columnsOf(const std::string& text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

struct Report {
  std::vector<Row> rows;
  std::vector<std::string> problems;

  void add(Row row) { rows.push_back(std::move(row)); }
  void notMeasured(const std::string& figure, const std::string& setting, const std::string& bound,
                   const std::string& why) {
    rows.push_back(Row{figure, setting, "not measured: " + why, bound, false});
  }
  bool allPass() const {
    return problems.empty() && std::all_of(rows.begin(), rows.end(), [](const Row& r) { return r.pass; });
  }
  void print() const {
    std::vector<std::vector<std::string>> cells = {{"figure", "setting", "measured", "bound", "result"}};
    for (const Row& r : rows) cells.push_back({r.figure, r.setting, r.measured, r.bound, r.pass ? "PASS" : "FAIL"});
    std::vector<size_t> widths(5, 0);
    for (const auto& line : cells)
      for (size_t c = 0; c < line.size(); ++c) widths[c] = std::max(widths[c], columnsOf(line[c]));
    for (size_t i = 0; i < cells.size(); ++i) {
      std::string text = "|";
      for (size_t c = 0; c < cells[i].size(); ++c)
        text += " " + cells[i][c] + std::string(widths[c] - columnsOf(cells[i][c]), ' ') + " |";
      std::puts(text.c_str());
      if (i == 0) {
        std::string rule = "|";
        for (size_t w : widths) rule += std::string(w + 2, '-') + "|";
        std::puts(rule.c_str());
      }
    }
    for (const std::string& problem : problems) std::printf("\n%s\n", problem.c_str());
  }
};

// ------------------------------------------------------------------ the caller

struct Answered {
  Clock::duration keyToFirstByte;
  Reply reply;
};

// The scripted caller: takes colour, then answers each question as soon as its
// screen has arrived and a short pause has passed.
class Caller {
 public:
  explicit Caller(DoorSession& door) : door_(door) {}

  const std::string& error() const { return error_; }
  int resentKeys() const { return resentKeys_; }

  bool enterQuiz() {
    if (!door_.readThrough(colourQuestion, 120s, 120s)) return fail("the colour question did not come");
    door_.idleFor(20ms);
    if (!door_.send("y")) return fail("the door hung up at the colour question");
    if (!door_.readThrough(screenEnd, 120s, 300s)) return fail("the first question did not come");
    return true;
  }

  // One answer: the time from the key to the echo's first byte, and the whole reply
  // up to the next prompt. A key that the door's purge at the start of its wait took
  // (it can arrive a moment before the purge) is typed again and not timed.
  std::optional<Answered> answer() {
    door_.idleFor(std::chrono::microseconds(std::uniform_int_distribution<int>(10'000, 40'000)(random_)));
    door_.discardUnread();
    const char key = "1234"[answered_++ % 4];
    for (int attempt = 0; attempt < 3; ++attempt) {
      const auto sent = Clock::now();
      if (!door_.send(std::string_view(&key, 1))) return failed("the door hung up");
      const std::optional<Reply> reply = door_.readThrough(screenEnd, 2s, 300s);
      if (reply) {
        if (!reply->bytes.starts_with(std::string(echoColour) + key)) return failed("the reply is not the echo");
        return Answered{attempt == 0 ? reply->firstByte - sent : Clock::duration::zero(), *reply};
      }
      if (door_.anythingUnread()) return failed("the reply did not end at a prompt");
      ++resentKeys_;
    }
    return failed("three keys had no answer");
  }

 private:
  bool fail(const std::string& why) {
    error_ = why;
    return false;
  }
  std::optional<Answered> failed(const std::string& why) {
    error_ = why;
    return std::nullopt;
  }

  DoorSession& door_;
  std::mt19937 random_{9};
  int answered_ = 0;
  int resentKeys_ = 0;
  std::string error_;
};

// ------------------------------------------------------------------ the rows

double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const size_t rank = static_cast<size_t>(std::ceil(fraction * static_cast<double>(values.size())));
  return values[std::max<size_t>(rank, 1) - 1];
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Run {
  Report& report;
  std::string setting;
  DoorSession& door;
  Caller& caller;
};

const std::string latencyMedian = "key → first byte of the answer, median";
const std::string latencyTail = "key → first byte, 99th percentile";

void latencyRows(Run& run, int answers, double medianBoundMs, std::optional<double> tailBoundMs) {
  std::vector<double> latencies;
  while (static_cast<int>(latencies.size()) < answers) {
    const std::optional<Answered> answered = run.caller.answer();
    if (!answered) break;
    if (answered->keyToFirstByte > Clock::duration::zero()) latencies.push_back(millisecondsOf(answered->keyToFirstByte));
  }
  const std::string medianBound = "≤ " + fixed(medianBoundMs, 1) + " ms";
  const std::string tailBound = tailBoundMs ? "≤ " + fixed(*tailBoundMs, 1) + " ms" : "";
  if (static_cast<int>(latencies.size()) < answers) {
    run.report.notMeasured(latencyMedian, run.setting, medianBound, run.caller.error());
    if (tailBoundMs) run.report.notMeasured(latencyTail, run.setting, tailBound, run.caller.error());
    return;
  }
  const std::string over = " (" + std::to_string(answers) + " answers)";
  const double mid = median(latencies);
  run.report.add({latencyMedian, run.setting, fixed(mid, 2) + " ms" + over, medianBound, mid <= medianBoundMs});
  if (!tailBoundMs) return;
  const double tail = percentile(latencies, 0.99);
  run.report.add({latencyTail, run.setting, fixed(tail, 2) + " ms" + over, tailBound, tail <= *tailBoundMs});
}

// At the prompt the last answer left, with no input: CPU first, then the system
// calls, so that strace does not weigh on the CPU figure.
void waitingRows(Run& run) {
  const pid_t pid = run.door.pid();
  run.door.idleFor(500ms);
  // Beside the door, over the same span, a process that only wakes as often: the
  // host's own price of a wake-up, which no door can go below.
  const BareSleeper sleeper;
  const double statBefore = statCpuSeconds(pid);
  const std::optional<double> runBefore = scheduledCpuSeconds(pid);
  const std::optional<double> sleeperBefore = scheduledCpuSeconds(sleeper.pid());
  const auto started = Clock::now();
  run.door.idleFor(waitingCpuSpan);
  const double span = secondsOf(Clock::now() - started);
  const double statShare = 100 * (statCpuSeconds(pid) - statBefore) / span;
  const std::optional<double> runAfter = scheduledCpuSeconds(pid);
  const std::optional<double> sleeperAfter = scheduledCpuSeconds(sleeper.pid());
  const std::string cpuFigure = "CPU while waiting at a prompt";
  const std::string cpuBound = "≤ 0.05 % of a core";
  if (runBefore && runAfter) {
    const double share = 100 * (*runAfter - *runBefore) / span;
    std::string floor;
    if (sleeperBefore && sleeperAfter)
      floor = "; a bare 55 ms sleeper here: " + fixed(100 * (*sleeperAfter - *sleeperBefore) / span, 3) + " %";
    run.report.add({cpuFigure, run.setting, fixed(share, 3) + " % (stat: " + fixed(statShare, 2) + " %" + floor + ")",
                    cpuBound, share <= 0.05});
  } else {
    run.report.add({cpuFigure, run.setting, fixed(statShare, 2) + " % (stat only)", cpuBound, statShare <= 0.05});
  }

  const std::string wakeFigure = "wake-ups while waiting";
  const std::string wakeBound = "≤ 25 poll calls/s, no empty reads";
  SyscallWindow window(pid);
  if (!window.error().empty()) return run.report.notMeasured(wakeFigure, run.setting, wakeBound, window.error());
  run.door.idleFor(waitingTraceSpan);
  const SyscallCounts counts = window.finish();
  const double polls = static_cast<double>(counts.wakeUps) / counts.seconds;
  const double empty = static_cast<double>(counts.emptyReads) / counts.seconds;
  run.report.add({wakeFigure, run.setting,
                  fixed(polls, 0) + " poll or sleep/s, " + fixed(empty, 0) + " empty reads/s (" +
                      fixed(static_cast<double>(counts.calls) / counts.seconds, 0) + " calls/s)",
                  wakeBound, polls <= 25 && counts.emptyReads == 0});
}

// Answers `screens` questions; the door's socket writes and the bytes, per reply.
// The writes are counted as the data segments that reached the caller's socket: on
// loopback each write of a screen's size is one segment. strace counts the same
// number, but it slows the door's system calls enough that, with the screen on, the
// door flushes its line more often while tracing than without.
std::optional<std::pair<double, double>> writesPerScreen(Run& run, int screens, std::string& why) {
  const std::optional<uint32_t> segmentsBefore = run.door.dataSegmentsReceived();
  if (!segmentsBefore) {
    why = "no tcpi_data_segs_in in TCP_INFO";
    return std::nullopt;
  }
  double bytes = 0;
  for (int i = 0; i < screens; ++i) {
    const std::optional<Answered> answered = run.caller.answer();
    if (!answered) {
      why = run.caller.error();
      return std::nullopt;
    }
    bytes += static_cast<double>(answered->reply.bytes.size());
  }
  const uint32_t segments = run.door.dataSegmentsReceived().value_or(*segmentsBefore) - *segmentsBefore;
  return std::pair{static_cast<double>(segments) / screens, bytes / screens};
}

void unpacedWritesRow(Run& run) {
  const std::string figure = "socket writes per question screen, unpaced";
  std::string why;
  const auto writes = writesPerScreen(run, unpacedWriteScreens, why);
  if (!writes) return run.report.notMeasured(figure, run.setting, "≤ 3", why);
  run.report.add({figure, run.setting,
                  fixed(writes->first, 1) + " (" + fixed(writes->second, 0) + " bytes a screen)", "≤ 3",
                  writes->first <= 3});
}

void pacedRows(Run& run, int bitsPerSecond, int ratioScreens, int writeScreens) {
  const std::string ratioFigure = "`pace`: time to send a screen ÷ (bytes × 10 / baud)";
  const std::string ratioBound = "0.97 – 1.03";
  std::vector<double> ratios;
  for (int i = 0; i < ratioScreens; ++i) {
    const std::optional<Answered> answered = run.caller.answer();
    if (!answered) return run.report.notMeasured(ratioFigure, run.setting, ratioBound, run.caller.error());
    const Reply& reply = answered->reply;
    const double lineSeconds = static_cast<double>(reply.bytes.size() - 1) * 10 / bitsPerSecond;
    ratios.push_back(secondsOf(reply.lastByte - reply.firstByte) / lineSeconds);
  }
  const double mid = median(ratios);
  const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
  run.report.add({ratioFigure, run.setting,
                  fixed(mid, 3) + " (" + fixed(*low, 3) + " – " + fixed(*high, 3) + ", " + std::to_string(ratioScreens) +
                      " screens)",
                  ratioBound, mid >= 0.97 && mid <= 1.03});

  const std::string writesFigure = "socket writes per question screen with `pace`";
  const std::string writesBound = "≤ one per ms of line time";
  std::string why;
  const auto writes = writesPerScreen(run, writeScreens, why);
  if (!writes) return run.report.notMeasured(writesFigure, run.setting, writesBound, why);
  const double lineMs = writes->second * 10 * 1000 / bitsPerSecond;
  run.report.add({writesFigure, run.setting,
                  fixed(writes->first, 0) + " (" + fixed(writes->second, 0) + " bytes, " + fixed(lineMs, 0) +
                      " ms of line time)",
                  writesBound, writes->first <= lineMs});
}

void peakMemoryRow(Run& run) {
  const long kib = statusValue(run.door.pid(), "VmHWM");
  const std::string figure = "peak resident memory";
  if (kib < 0) return run.report.notMeasured(figure, run.setting, "≤ 6 MiB", "no VmHWM");
  const double mib = static_cast<double>(kib) / 1024;
  run.report.add({figure, run.setting, fixed(mib, 1) + " MiB", "≤ 6 MiB", mib <= 6});
}

// ------------------------------------------------------------------ the runs

struct Options {
  std::string door = QUANDREL_BENCH_DOOR_DEFAULT;
  std::string questions = QUANDREL_BENCH_QUESTIONS_DEFAULT;
  int answers = 200;
};

std::string settingName(const DoorSetting& s) {
  std::string name = (s.paced ? "pace, " : "") + std::to_string(s.bitsPerSecond) + ", " +
                     (s.uart.empty() ? "16550A" : "uart=" + s.uart);
  return (s.websocket ? "WebSocket, " : "") + name + (s.screen == LocalScreen::off ? ", screen off" : ", screen on (pty)");
}

// Starts the door for `setting`, takes the caller into the quiz, measures, and hangs up.
void withDoor(Report& report, const DoorSetting& setting, const std::function<void(Run&)>& measure) {
  const std::string name = settingName(setting);
  std::fprintf(stderr, "caller_bench: %s\n", name.c_str());
  DoorSession door(setting);
  Caller caller(door);
  if (!door.error().empty() || !caller.enterQuiz()) {
    report.problems.push_back(name + ": " + (door.error().empty() ? caller.error() : door.error()));
    return;
  }
  Run run{report, name, door, caller};
  measure(run);
  if (caller.resentKeys() > 0)
    std::fprintf(stderr, "caller_bench: %s: %d keys were typed again\n", name.c_str(), caller.resentKeys());
  const int status = door.hangUp();
  if (status != 0)
    report.problems.push_back(name + ": the door ended with status " + std::to_string(status) + " at the hang-up");
}

void runAll(Report& report, const Options& options) {
  for (const LocalScreen screen : {LocalScreen::off, LocalScreen::pseudoTerminal}) {
    DoorSetting answering;
    answering.doorPath = options.door;
    answering.questionsPath = options.questions;
    answering.screen = screen;
    withDoor(report, answering, [&](Run& run) {
      latencyRows(run, options.answers, 1.5, 3.0);
      waitingRows(run);
      unpacedWritesRow(run);
      peakMemoryRow(run);
    });
    if (screen == LocalScreen::off) {
      DoorSetting browser = answering;  // key → first byte over a WebSocket, beside telnet's
      browser.websocket = true;
      withDoor(report, browser, [&](Run& run) { latencyRows(run, options.answers, 1.5, 3.0); });
    }
    DoorSetting noFifo = answering;
    noFifo.uart = "16450";
    withDoor(report, noFifo, [&](Run& run) { latencyRows(run, options.answers, 0.5, std::nullopt); });
    // With the screen on, the middle speed stands for all three.
    for (const int speed : {2400, 38400, 115200}) {
      if (screen == LocalScreen::pseudoTerminal && speed != 38400) continue;
      DoorSetting paced = answering;
      paced.paced = true;
      paced.bitsPerSecond = speed;
      // A screen takes seconds at 2400 bit/s: fewer of them there.
      withDoor(report, paced, [&](Run& run) { pacedRows(run, speed, speed < 9600 ? 3 : 5, speed < 9600 ? 2 : 3); });
    }
  }
}

bool parseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    const bool hasValue = i + 1 < argc;
    if (option == "--door" && hasValue) {
      options.door = argv[++i];
    } else if (option == "--questions" && hasValue) {
      options.questions = argv[++i];
    } else if (option == "--answers" && hasValue) {
      options.answers = std::atoi(argv[++i]);
      if (options.answers < 1) return false;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  bench::Options options;
  if (!bench::parseOptions(argc, argv, options)) {
    std::fprintf(stderr, "usage: caller_bench [--door PATH] [--questions ZXQUANDR.DAT] [--answers N]\n");
    return 2;
  }
  for (std::string* path : {&options.door, &options.questions}) {
    if (!std::filesystem::is_regular_file(*path)) {
      std::fprintf(stderr, "caller_bench: %s: no such file\n", path->c_str());
      return 2;
    }
    *path = std::filesystem::absolute(*path).string();  // the door runs in a directory of its own
  }
  if (access(options.door.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "caller_bench: %s: not a program\n", options.door.c_str());
    return 2;
  }
  bench::Report report;
  bench::runAll(report, options);
  report.print();
  return report.allPass() ? 0 : 1;
}
