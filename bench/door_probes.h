// What the host sees of a running door: its CPU time and peak memory from /proc,
// and its system calls over a window, through strace attached to it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "door_session.h"

namespace bench {

// utime + stime of /proc/PID/stat, in seconds: whole clock ticks (10 ms) only.
double statCpuSeconds(pid_t pid);
// The run time of all the process's threads from /proc/PID/task/*/schedstat, in
// seconds to the nanosecond; nullopt where the kernel keeps no schedstat.
std::optional<double> scheduledCpuSeconds(pid_t pid);
// A "Name:  value" line of /proc/PID/status as a number (VmHWM in KiB, TracerPid);
// -1 when it is missing.
long statusValue(pid_t pid, const std::string& name);

// The sum over the process's threads of a "Name:  value" line of
// /proc/PID/task/*/status (voluntary_ctxt_switches: the times it went to sleep, so
// the times it woke); -1 when it is missing.
long threadsStatusSum(pid_t pid, const std::string& name);
// A line of /proc/PID/smaps_rollup in KiB: "Pss" (the process's private memory plus
// its share of what it shares), "Pss_Anon" and so on; -1 when it is missing.
long rollupKib(pid_t pid, const std::string& line = "Pss");

// A process that does nothing but sleep in ppoll on one descriptor for `period` at a
// time (by default one BIOS tick, 55 ms, as often as the door woke at a prompt when it
// slept tick by tick): what such waking costs on this host, apart from anything a door
// does when it wakes. Given `bytesEachWake`, it watches a loopback TCP connection
// instead and sends that many bytes on it, in one write, at every wake: what a wake
// and a screen to a telnet caller cost any program here (a child of its own reads
// the far end, and its CPU is not this process's). Killed when this goes.
class BareSleeper {
 public:
  explicit BareSleeper(std::chrono::nanoseconds period = std::chrono::milliseconds(55), size_t bytesEachWake = 0);
  ~BareSleeper();
  BareSleeper(const BareSleeper&) = delete;
  BareSleeper& operator=(const BareSleeper&) = delete;

  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

struct SyscallCounts {
  double seconds = 0;      // the window's length
  long calls = 0;          // every system call
  long wakeUps = 0;        // poll-family and sleep calls
  long emptyReads = 0;     // reads that returned 0 or EAGAIN
};

// strace attached to the door from construction to finish().
class SyscallWindow {
 public:
  explicit SyscallWindow(pid_t door);
  ~SyscallWindow();
  SyscallWindow(const SyscallWindow&) = delete;
  SyscallWindow& operator=(const SyscallWindow&) = delete;

  // Empty once strace is attached.
  const std::string& error() const { return error_; }
  // Detaches and counts what the door called since it was attached.
  SyscallCounts finish();

 private:
  void waitForAttach();
  void stop();

  pid_t door_;
  pid_t tracer_ = -1;
  std::string output_;
  Clock::time_point since_;
  std::string error_;
};

}  // namespace bench
