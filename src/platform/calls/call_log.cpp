#include "platform/calls/call_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace platform {
namespace {

struct CallLog {
  std::string path;  // absolute: the run never changes its directory, but say where
  bool failed = false;
};

CallLog callLog;

}  // namespace

void beginCallLog(const std::string& path) {
  callLog = CallLog{};
  if (path.empty()) return;
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  callLog.path = error ? path : absolute.lexically_normal().string();
}

std::string appendCallLogLine(std::string_view line) {
  if (callLog.path.empty() || callLog.failed) return {};
  std::string whole(line);
  whole.push_back('\n');
  const int fd = ::open(callLog.path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
  int error = fd < 0 ? errno : 0;
  if (fd >= 0) {
    // One write: with O_APPEND the kernel puts the whole line at the end at once.
    ssize_t written = -1;
    do {
      written = ::write(fd, whole.data(), whole.size());
    } while (written < 0 && errno == EINTR);
    if (written < 0) error = errno;
    else if (static_cast<size_t>(written) != whole.size()) error = ENOSPC;
    ::close(fd);
  }
  if (error == 0) return {};
  callLog.failed = true;
  return "call log " + callLog.path + ": cannot be written: " + std::strerror(error) +
         " (give the door's user write access, or set QUANDREL_LOG to another file or to none)";
}

}  // namespace platform
