// Where the door's drop file for this run lives. The question file, the time-limit
// table and the top ten stay in the door's directory, shared by every node; each
// run's drop file is its own, in a directory the door is told of (QUANDREL_NODE_DIR).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "run/drop_file_names.h"

namespace launch {

inline constexpr std::string_view doorDropFileName = dropFileNames.front();

class NodeDirectory {
 public:
  NodeDirectory() = default;
  NodeDirectory(const NodeDirectory&) = delete;
  NodeDirectory& operator=(const NodeDirectory&) = delete;
  // Removes the drop file written, and the directory with it when it was made here.
  ~NodeDirectory();

  // `named` when the sysop gave one (it must exist and is kept), else a private
  // directory, made for this run and readable by nobody else, under $TMPDIR or /tmp,
  // its name telling the node. Returns an empty text or what failed.
  std::string open(const std::string& named, int32_t node);
  // Writes the door's drop file; an empty text or what failed.
  std::string writeDropFile(const std::string& text);

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  bool made_ = false;
  bool written_ = false;
};

}  // namespace launch
