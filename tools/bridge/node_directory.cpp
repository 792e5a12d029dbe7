/*
 * Chooses where one run's drop file lives, writes it there and clears it away when the object is
 * destroyed. open has to succeed before writeDropFile, which builds its path from path_. made_ and
 * written_ record what this object created, so the destructor removes a whole directory only if
 * open made it, and otherwise at most the one file.
 */
#include "bridge/node_directory.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace launch {
namespace {

namespace fs = std::filesystem;

std::string failure(const fs::path& path, const char* what) {
  return path.string() + ": " + what + ": " + std::strerror(errno);
}

fs::path temporaryBase() {
  const char* base = std::getenv("TMPDIR");
  return base != nullptr && base[0] == '/' ? fs::path(base) : fs::path("/tmp");
}

}  // namespace

NodeDirectory::~NodeDirectory() {
  std::error_code ignored;
  if (made_) {
    fs::remove_all(path_, ignored);
  } else if (written_) {
    fs::remove(path_ / doorDropFileName, ignored);
  }
}

std::string NodeDirectory::open(const std::string& named, int32_t node) {
  if (!named.empty()) {
    std::error_code error;
    path_ = fs::absolute(named, error);
    if (error || !fs::is_directory(path_, error)) return named + ": expected an existing directory for --node-dir";
    return {};
  }
  std::string pattern = (temporaryBase() / ("quandrel-node" + std::to_string(node) + "-XXXXXX")).string();
  // mkdtemp replaces the six X's inside pattern itself, so path_ can only be taken from it
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) return failure(pattern, "cannot make the node directory");
  path_ = pattern;
  made_ = true;
  return {};
}

std::string NodeDirectory::writeDropFile(const std::string& text) {
  const fs::path file = path_ / doorDropFileName;
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return failure(file, "cannot write the door's drop file");
  // Set before the first byte goes out, so that a half-written file is removed too.
  written_ = true;
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The message is built before close, which could overwrite the errno it reports.
      const std::string problem = failure(file, "cannot write the door's drop file");
      ::close(fd);
      return problem;
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return failure(file, "cannot write the door's drop file");
  return {};
}

}  // namespace launch
