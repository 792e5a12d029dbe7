// Temporary names beside a replaced file, and the clean-up of those a killed copy of
// the program left. A name carries the process id and the process's start time (in
// clock ticks since boot, as /proc gives it), so that a process id used again by
// another program does not keep a dead copy's file alive.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos/dos_replace.h"

namespace dos {
namespace {

constexpr std::string_view temporaryMark = ".quandrel-";
constexpr int startTimeField = 22;  // of /proc/PID/stat

// The start time of a process, or nothing when it cannot be read (gone, or hidden).
std::optional<unsigned long long> processStartTime(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return std::nullopt;
  // The command name in parentheses may hold spaces: fields count from its end.
  const std::size_t nameEnd = text.rfind(')');
  if (nameEnd == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(nameEnd + 1));
  std::string field;
  for (int number = 3; number <= startTimeField; ++number) {
    if (!(fields >> field)) return std::nullopt;
  }
  unsigned long long start = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), start);
  if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
  return start;
}

unsigned long long ownStartTime() {
  static const unsigned long long start = processStartTime(getpid()).value_or(0);
  return start;
}

// The numbers after the mark, split at "-": PID-START-SERIAL (or the PID-SERIAL of
// earlier versions of the program).
std::vector<unsigned long long> numbersOf(std::string_view text) {
  std::vector<unsigned long long> numbers;
  while (!text.empty()) {
    unsigned long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc()) return {};
    numbers.push_back(value);
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    if (text.empty()) break;
    if (text.front() != '-') return {};
    text.remove_prefix(1);
  }
  return numbers;
}

// True only when the process that made the file has surely ended.
bool madeByAnEndedProcess(const std::vector<unsigned long long>& numbers) {
  if (numbers.size() != 2 && numbers.size() != 3) return false;
  const auto pid = static_cast<pid_t>(numbers[0]);
  if (pid <= 0 || static_cast<unsigned long long>(pid) != numbers[0]) return false;
  if (kill(pid, 0) != 0 && errno == ESRCH) return true;
  if (numbers.size() == 2) return false;  // no start time to tell a new process by
  const std::optional<unsigned long long> start = processStartTime(pid);
  if (!start.has_value()) return false;
  // NOTE: a start time that differs by one tick is the same process. A program run by
  // qemu-user reads its own start time from the emulator, which works it out anew and
  // can be a tick off what the kernel tells every other process. A process id used
  // again within a tick of its first start would take the whole id space in 10 ms.
  const unsigned long long made = numbers[1];
  return *start + 1 < made || made + 1 < *start;
}

}  // namespace

std::string directoryOf(const std::string& path) {
  const std::string parent = std::filesystem::path(path).parent_path().string();
  return parent.empty() ? std::string(".") : parent;
}

std::string baseNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

std::string temporaryNameBeside(const std::string& target) {
  static unsigned serial = 0;
  return directoryOf(target) + "/." + baseNameOf(target) + std::string(temporaryMark) + std::to_string(getpid()) +
         "-" + std::to_string(ownStartTime()) + "-" + std::to_string(++serial);
}

void removeStaleTemporaries(const std::string& target) {
  const std::string directory = directoryOf(target);
  DIR* entries = opendir(directory.c_str());
  if (entries == nullptr) return;
  const std::string prefix = "." + baseNameOf(target) + std::string(temporaryMark);
  while (const dirent* entry = readdir(entries)) {
    const std::string_view name(entry->d_name);
    if (!name.starts_with(prefix)) continue;
    if (!madeByAnEndedProcess(numbersOf(name.substr(prefix.size())))) continue;
    unlinkat(dirfd(entries), entry->d_name, 0);
  }
  closedir(entries);
}

}  // namespace dos
