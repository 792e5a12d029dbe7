// The host services over POSIX and the terminal unit.
#include "platform/host/posix_host.h"

#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/tty/key_decoder.h"
#include "platform/tty/signal_handlers.h"
#include "platform/tty/terminal.h"

namespace host {
namespace {

uint64_t monotonicMicros() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1'000'000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

LocalTime localTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const uint64_t steady = monotonicMicros();
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  // A leap second (tm_sec 60) is held at 59 so the reading stays a valid time.
  const int second = local.tm_sec > 59 ? 59 : local.tm_sec;
  LocalTime time;
  time.year = static_cast<uint16_t>(local.tm_year + 1900);
  time.month = static_cast<uint8_t>(local.tm_mon + 1);
  time.day = static_cast<uint8_t>(local.tm_mday);
  time.millisecondOfDay = static_cast<uint32_t>(((local.tm_hour * 60 + local.tm_min) * 60 + second) * 1000 +
                                                now.tv_nsec / 1'000'000);
  time.monotonicMicros = steady;
  return time;
}

// Whether the terminal may have input, so that a look at the keys reads it only then:
// a sleep's poll tells, and a program that has not slept for a while has its keys
// read anyway.
struct KeyWatch {
  bool mayHaveInput = true;
  uint64_t lookedAt = 0;  // steady clock of the last poll or read that found nothing
};
KeyWatch keyWatch;

// A program busy without sleeping still sees its keys this soon.
constexpr uint64_t keyLookMicros = 10'000;

// One ppoll on the descriptors and the terminal's input, until the deadline (or until
// bytes of a key sequence that waits for its rest are due to be taken as typed).
Wake sleepUntil(uint64_t deadlineMicros, std::span<pollfd> descriptors) {
  static std::vector<pollfd> watched;  // kept between calls: no allocation per wait
  watched.assign(descriptors.begin(), descriptors.end());
  // A signal that wants the program to look ends the sleep, also one that came
  // between the program's last look and the ppoll.
  const int signals = tty::wakeDescriptor();
  if (signals >= 0) watched.push_back(pollfd{signals, POLLIN, 0});
  const int input = tty::inputDescriptor();
  if (input >= 0) watched.push_back(pollfd{input, POLLIN, 0});
  if (const uint64_t keysDue = tty::pendingKeysDueMicros(); keysDue != 0) {
    deadlineMicros = std::min(deadlineMicros, keysDue);
  }
  const uint64_t now = monotonicMicros();
  const uint64_t wait = deadlineMicros > now ? deadlineMicros - now : 0;
  // NOTE: a sleep without a deadline (UINT64_MAX) has no timeout at all. Its seconds
  // would not fit a 32-bit time_t (armhf), and a timeout cut to one is refused or
  // wrong: ppoll would fail at once and the sleep would never see its descriptors.
  const uint64_t seconds = std::min<uint64_t>(wait / 1'000'000u, std::numeric_limits<time_t>::max());
  const timespec timeout{static_cast<time_t>(seconds), static_cast<long>(wait % 1'000'000u * 1000u)};
  const timespec* const limit = deadlineMicros == UINT64_MAX ? nullptr : &timeout;
  // An end signal cuts the sleep short (EINTR); the next platform call takes it.
  const int ready = ppoll(watched.data(), watched.size(), limit, nullptr);
  if (ready < 0) {
    tty::takeWakeSignals();
    return Wake::deadline;
  }
  const bool keysReady = input >= 0 && watched.back().revents != 0;
  if (input >= 0) {
    keyWatch.mayHaveInput = keysReady;
    if (!keysReady) keyWatch.lookedAt = monotonicMicros();
  }
  if (ready == 0) return Wake::deadline;
  if (signals >= 0 && watched[descriptors.size()].revents != 0) tty::takeWakeSignals();
  bool lineReady = false;
  for (size_t i = 0; i < descriptors.size(); ++i) {
    descriptors[i].revents = watched[i].revents;
    lineReady = lineReady || watched[i].revents != 0;
  }
  if (keysReady) return Wake::keys;
  return lineReady ? Wake::descriptor : Wake::deadline;
}

uint64_t randomSeed() { return localTime().millisecondOfDay / 10; }

std::optional<int> takeEndRequest() {
  const int signal = tty::takePendingSignal();
  if (signal == 0) return std::nullopt;
  return tty::exitCodeForEndSignal(signal);
}

bool beginRun(bool useTerminal, const pc::ScreenView& screen) {
  tty::installSignalHandlers();
  // The waits sleep to the microsecond of the machine's next event (a paced character
  // at 115200 bit/s lasts 87 us); the kernel's default slack of 50 us would stretch
  // every one of them.
  prctl(PR_SET_TIMERSLACK, 1UL);
  keyWatch = KeyWatch{};
  return useTerminal && tty::startTerminal(screen);
}

// One write, so that the line of one door is not cut into by another's in a log
// that several nodes share.
void reportLine(std::string_view line) {
  std::string whole(line);
  whole.push_back('\n');
  for (size_t written = 0; written < whole.size();) {
    const ssize_t n = write(STDERR_FILENO, whole.data() + written, whole.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    written += static_cast<size_t>(n);
  }
}

void readKeys(std::vector<Key>& keys) {
  const uint64_t now = monotonicMicros();
  const uint64_t keysDue = tty::pendingKeysDueMicros();
  const bool sequenceDue = keysDue != 0 && now >= keysDue;
  if (!keyWatch.mayHaveInput && !sequenceDue && now - keyWatch.lookedAt < keyLookMicros) return;
  keyWatch.mayHaveInput = false;
  keyWatch.lookedAt = now;
  static std::vector<tty::PcKey> decoded;
  decoded.clear();
  tty::readInput(decoded);
  for (const tty::PcKey& key : decoded) keys.push_back(Key{key.code, key.extended});
}

bool keyboardAttached() { return tty::inputDescriptor() >= 0; }

// A process keeps no transcript of its DOS output.
void dosOutputBegins() {}
void dosOutputWritten(uint8_t) {}

constexpr HostServices posixHost{
    .monotonicMicros = monotonicMicros,
    .localTime = localTime,
    .sleepUntil = sleepUntil,
    .releaseTimeSlice = sleepUntil,
    .randomSeed = randomSeed,
    .takeEndRequest = takeEndRequest,
    .beginRun = beginRun,
    .showScreen = tty::renderScreen,
    .readKeys = readKeys,
    .endRun = tty::stopTerminal,
    .keyboardAttached = keyboardAttached,
    .reportLine = reportLine,
    .dosOutputBegins = dosOutputBegins,
    .dosOutputWritten = dosOutputWritten,
};

}  // namespace

const HostServices& posixHostServices() { return posixHost; }

}  // namespace host
