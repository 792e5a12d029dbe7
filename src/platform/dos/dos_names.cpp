#include "platform/dos/dos_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos/dos_errors.h"
#include "platform/platform.h"

namespace dos {
namespace {

constexpr char currentDrive = 'C';

constexpr const char* nodeDirectoryVariable = "QUANDREL_NODE_DIR";
// The names the program said are each node's own (platform::setNodeFileNames).
std::vector<std::string> nodeFileNames;

bool isSeparator(char c) { return c == '\\' || c == '/'; }

char foldCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (foldCase(a[i]) != foldCase(b[i])) return false;
  }
  return true;
}

std::string joinPath(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

bool isDirectory(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The entry of `directory` that `component` names: the exact spelling when it
// exists, else the first entry in byte order that differs only in case.
std::optional<std::string> matchEntry(const std::string& directory, std::string_view component) {
  struct stat status {};
  if (lstat(joinPath(directory, component).c_str(), &status) == 0) return std::string(component);
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr) return std::nullopt;
  std::optional<std::string> match;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view entryName(entry->d_name);
    if (sameIgnoringCase(entryName, component) && (!match || entryName < *match)) {
      match = std::string(entryName);
    }
  }
  closedir(listing);
  return match;
}

bool isNodeFileName(std::string_view name) {
  for (const std::string& nodeFileName : nodeFileNames) {
    if (sameIgnoringCase(name, nodeFileName)) return true;
  }
  return false;
}

// The node directory's entry for a node's own file name, when the node directory is
// set and holds one.
std::optional<std::string> nodeFile(std::string_view name) {
  const char* directory = std::getenv(nodeDirectoryVariable);
  if (directory == nullptr || *directory == '\0' || !isNodeFileName(name)) return std::nullopt;
  const std::optional<std::string> match = matchEntry(directory, name);
  if (!match) return std::nullopt;
  return joinPath(directory, *match);
}

struct SplitName {
  std::string start;  // the host directory the components are taken from
  std::vector<std::string> components;
};

uint16_t splitName(std::string_view name, SplitName& split) {
  std::optional<std::string> start = std::string(".");
  const bool hasDrive = name.size() >= 2 && name[1] == ':' && foldCase(name[0]) >= 'A' &&
                        foldCase(name[0]) <= 'Z';
  if (hasDrive) {
    start = driveDirectory(foldCase(name[0]));
    name.remove_prefix(2);
  } else if (!name.empty() && isSeparator(name.front())) {
    start = driveDirectory(currentDrive);
  }
  if (!start) return errorPathNotFound;
  split.start = *start;
  if (!name.empty() && isSeparator(name.front())) name.remove_prefix(1);
  std::size_t from = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || isSeparator(name[i])) {
      split.components.emplace_back(name.substr(from, i - from));
      from = i + 1;
    }
  }
  return 0;
}

std::string hostPathOf(const SplitName& split, const std::vector<std::string>& resolved) {
  std::string path = split.start;
  for (const std::string& component : resolved) path = joinPath(path, component);
  return path;
}

uint16_t resolve(std::string_view name, bool forCreate, std::string& hostPath) {
  if (std::optional<std::string> found = nodeFile(name)) {
    hostPath = std::move(*found);
    return 0;
  }
  SplitName split;
  if (const uint16_t error = splitName(name, split); error != 0) return error;
  std::vector<std::string> resolved;  // the components below split.start, as found
  for (std::size_t i = 0; i < split.components.size(); ++i) {
    const std::string& component = split.components[i];
    const bool last = i + 1 == split.components.size();
    if (component.empty()) return last ? errorFileNotFound : errorPathNotFound;
    if (component == ".") continue;
    if (component == "..") {
      if (!resolved.empty()) resolved.pop_back();
      continue;
    }
    const std::optional<std::string> match = matchEntry(hostPathOf(split, resolved), component);
    if (!match) {
      if (!last) return errorPathNotFound;
      if (!forCreate) return errorFileNotFound;
      resolved.push_back(component);  // a new file takes the name as the program spelled it
      break;
    }
    resolved.push_back(*match);
    if (!last && !isDirectory(hostPathOf(split, resolved))) return errorPathNotFound;
  }
  hostPath = hostPathOf(split, resolved);
  return 0;
}

}  // namespace

std::optional<std::string> driveDirectory(char letter) {
  const std::string variable = std::string("QUANDREL_DRIVE_") + foldCase(letter);
  const char* value = std::getenv(variable.c_str());
  if (value != nullptr && *value != '\0') return std::string(value);
  if (foldCase(letter) == currentDrive) return std::string(".");
  return std::nullopt;
}

std::string checkNodeDirectory() {
  const char* value = std::getenv(nodeDirectoryVariable);
  if (value == nullptr) return {};
  // NOTE: an empty value is refused, not taken as unset: a board script whose node
  // variable came out empty would otherwise let this node read the drop file of
  // whichever caller left one in the shared door directory.
  if (*value == '\0' || !isDirectory(value)) {
    return std::string(nodeDirectoryVariable) + "=" + value +
           ": expected an existing directory (this node's own, holding its drop file)";
  }
  return {};
}

uint16_t resolveExisting(std::string_view name, std::string& hostPath) {
  return resolve(name, false, hostPath);
}

uint16_t resolveForCreate(std::string_view name, std::string& hostPath) {
  return resolve(name, true, hostPath);
}

}  // namespace dos

void platform::setNodeFileNames(const std::vector<std::string>& names) { dos::nodeFileNames = names; }
