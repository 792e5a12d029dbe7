/*
 * Measures a running process from outside, by two routes. The /proc readers take one snapshot per
 * call and keep no state, so a caller reads twice and subtracts to get a rate. SyscallWindow
 * instead attaches strace for a span, lets it write to a temporary file, and tallies that file
 * line by line once strace has ended. BareSleeper forks a process that wakes at a fixed period,
 * whose cost the same /proc readers can take as a baseline.
 */
#include "door_probes.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string_view>
#include <vector>

namespace bench {
namespace {

using namespace std::chrono_literals;

constexpr auto attachWithin = 10s;

// A file that cannot be opened gives an empty string, which each caller turns into its own
// "missing" result.
std::string fileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// One line of strace -f output: "[PID ]name(args) = result", or the two halves
// of a call that another thread interrupted ("... <unfinished ...>", then
// "<... name resumed> ...) = result").
void countLine(std::string_view line, SyscallCounts& counts) {
  // With -f each line may begin with a PID; it goes first so that the name starts the line.
  while (!line.empty() && (std::isdigit(static_cast<unsigned char>(line.front())) || line.front() == ' '))
    line.remove_prefix(1);
  if (line.starts_with("---") || line.starts_with("+++")) return;  // signals and exits
  std::string_view name;
  bool starts = true;
  if (line.starts_with("<... ")) {
    // "<... read resumed>" gives "read": the name runs from index 5 to the next space.
    name = line.substr(5, line.find(' ', 5) - 5);
    starts = false;
  } else {
    name = line.substr(0, line.find('('));
  }
  // Only the half that starts a call is counted, so an interrupted call counts once; its result is
  // taken from the resumed half.
  if (starts) {
    ++counts.calls;
    if (isOneOf(name, {"poll", "ppoll", "select", "pselect6", "epoll_wait", "epoll_pwait", "epoll_pwait2",
                       "nanosleep", "clock_nanosleep"}))
      ++counts.wakeUps;
  }
  // Searched from the end, because the arguments may hold " = " themselves.
  const size_t result = line.rfind(" = ");
  if (result != std::string_view::npos && isOneOf(name, {"read", "readv", "recv", "recvfrom", "recvmsg"})) {
    const std::string_view value = line.substr(result + 3);
    if (value == "0" || value.starts_with("0 ") || value.starts_with("-1 EAGAIN")) ++counts.emptyReads;
  }
}

// A connected loopback TCP socket whose far end a child of this process reads to its
// end; -1 when one cannot be made.
int drainedLoopbackSocket() {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // Port 0 in the bind lets the kernel choose; getsockname then puts the chosen port in
    // `address`, which the child connects to. Listening before the fork means that connect finds a
    // listener.
    return -1;
  }
  if (fork() == 0) {
    // The sleeper is ended with SIGKILL and cannot clean up, so the kernel is asked to end the
    // reader with it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int reader = socket(AF_INET, SOCK_STREAM, 0);
    if (connect(reader, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(1);
    char buffer[4096];
    while (read(reader, buffer, sizeof buffer) > 0) {
    }
    _exit(0);
  }
  const int writer = accept(listener, nullptr, nullptr);
  close(listener);
  const int noDelay = 1;  // as the door's telnet line sends
  if (writer >= 0) setsockopt(writer, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
  return writer;
}

}  // namespace

BareSleeper::BareSleeper(std::chrono::nanoseconds period, size_t bytesEachWake) {
  pid_ = fork();
  // The parent leaves here, also when fork failed (-1); the child never returns from the
  // constructor.
  if (pid_ != 0) return;
  // Watching one descriptor, as the door watches its caller's: a pipe that stays empty,
  // or the connection it writes on.
  int quiet[2];
  // Both ends stay open in the child: with the write end closed, ppoll would report a hang-up at
  // once instead of sleeping.
  if (pipe(quiet) != 0) _exit(1);
  const int connection = bytesEachWake > 0 ? drainedLoopbackSocket() : quiet[0];
  if (connection < 0) _exit(1);
  pollfd watched{connection, POLLIN | POLLRDHUP, 0};
  const std::vector<char> screen(bytesEachWake, 'x');
  // 55 ms becomes 0 s and 55,000,000 ns.
  const timespec tick{static_cast<time_t>(period.count() / 1'000'000'000), static_cast<long>(period.count() % 1'000'000'000)};
  for (;;) {
    ppoll(&watched, 1, &tick, nullptr);
    if (!screen.empty() && send(connection, screen.data(), screen.size(), 0) < 0) _exit(1);
  }
}

BareSleeper::~BareSleeper() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

double statCpuSeconds(pid_t pid) {
  const std::string stat = fileText("/proc/" + std::to_string(pid) + "/stat");
  // The process name stands in parentheses and may itself hold spaces or ')', so fields are
  // counted from the last ')'. The first one after it is field 3.
  const size_t afterName = stat.rfind(')');
  if (afterName == std::string::npos) return 0;
  std::istringstream fields(stat.substr(afterName + 1));
  std::string field;
  double ticks = 0;
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number == 14 || number == 15) ticks += std::stod(field);  // utime, stime
  }
  // At 100 ticks a second, utime 3 and stime 2 give 0.05 s.
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::optional<double> scheduledCpuSeconds(pid_t pid) {
  double total = 0;
  bool found = false;
  std::error_code failed;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", failed)) {
    std::istringstream fields(fileText(task.path().string() + "/schedstat"));
    double nanos = 0;
    // The first number in schedstat is the time spent on the CPU, in nanoseconds. A thread whose
    // file cannot be read is passed over.
    if (fields >> nanos) {
      total += nanos / 1e9;
      found = true;
    }
  }
  if (!found) return std::nullopt;
  return total;
}

long statusValue(pid_t pid, const std::string& name) {
  std::istringstream status(fileText("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);) {
    // The colon makes the whole name match; strtol skips the blanks before the number and stops at
    // a unit such as "kB".
    if (line.rfind(name + ":", 0) == 0) return std::strtol(line.c_str() + name.size() + 1, nullptr, 10);
  }
  return -1;
}

long threadsStatusSum(pid_t pid, const std::string& name) {
  long total = 0;
  bool found = false;
  std::error_code failed;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", failed)) {
    std::istringstream status(fileText(task.path().string() + "/status"));
    for (std::string line; std::getline(status, line);) {
      if (line.rfind(name + ":", 0) != 0) continue;
      total += std::strtol(line.c_str() + name.size() + 1, nullptr, 10);
      found = true;
    }
  }
  // `found` tells a sum that is really 0 from a name that no thread's status has.
  return found ? total : -1;
}

long rollupKib(pid_t pid, const std::string& name) {
  std::istringstream rollup(fileText("/proc/" + std::to_string(pid) + "/smaps_rollup"));
  for (std::string line; std::getline(rollup, line);) {
    // With the colon, "Pss" does not match the "Pss_Anon" line.
    if (line.rfind(name + ":", 0) == 0) return std::strtol(line.c_str() + name.size() + 1, nullptr, 10);
  }
  return -1;
}

SyscallWindow::SyscallWindow(pid_t door) : door_(door) {
  char pattern[] = "/tmp/caller-bench-strace.XXXXXX";
  const int fd = mkstemp(pattern);
  if (fd < 0) {
    error_ = "cannot make a file for strace's output";
    return;
  }
  // Only the name is needed: strace opens the file itself through -o.
  close(fd);
  output_ = pattern;
  std::vector<std::string> arguments = {"strace", "-f", "-qq", "-o", output_, "-p", std::to_string(door)};
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  tracer_ = fork();
  if (tracer_ == 0) {
    execvp(argv[0], argv.data());
    // Reached only when strace could not be started; waitForAttach sees the child end and sets the
    // error.
    _exit(127);
  }
  waitForAttach();
}

SyscallWindow::~SyscallWindow() {
  stop();
  if (!output_.empty()) unlink(output_.c_str());
}

SyscallCounts SyscallWindow::finish() {
  SyscallCounts counts;
  // The length is taken before stop(), so the time strace needs to detach does not lower the
  // rates.
  counts.seconds = std::chrono::duration<double>(Clock::now() - since_).count();
  // Waits for strace to end, so the trace is complete before it is read.
  stop();
  std::ifstream trace(output_);
  for (std::string line; std::getline(trace, line);) countLine(line, counts);
  return counts;
}

// Attached once the kernel names strace as the door's tracer.
void SyscallWindow::waitForAttach() {
  const auto deadline = Clock::now() + attachWithin;
  while (tracer_ > 0 && Clock::now() < deadline) {
    if (statusValue(door_, "TracerPid") == tracer_) {
      // The window opens here, not at the fork, so strace's start-up is left out of `seconds`.
      since_ = Clock::now();
      return;
    }
    int status = 0;
    if (waitpid(tracer_, &status, WNOHANG) == tracer_) {
      // The child has been reaped, so its PID must not be signalled or waited for again.
      tracer_ = -1;
      error_ = "strace did not run (is it installed?)";
      return;
    }
    usleep(1000);
  }
  if (error_.empty()) error_ = "strace did not attach";
  stop();
}

void SyscallWindow::stop() {
  // Makes a second call harmless, as when the destructor follows finish().
  if (tracer_ <= 0) return;
  kill(tracer_, SIGINT);  // strace detaches from the door and ends
  waitpid(tracer_, nullptr, 0);
  tracer_ = -1;
}

}  // namespace bench
