// The call log file: ZXQUANDR.LOG in the door's directory, or the file QUANDREL_LOG
// names, or none. Each line is appended on its own: the file is opened for it
// (O_APPEND), written in one write(2) and closed, so the lines of many nodes sharing
// one log never interleave, and logrotate may rename the file or truncate it
// (copytruncate) between two lines. Internal to the platform.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The run begins: `path` is the log's host path (relative to the current directory),
// empty for no log.
void beginCallLog(const std::string& path);
// Appends one line (a line end is added). Empty when it was written or there is no
// log; else the first failure's one-line report (later failures give nothing more).
std::string appendCallLogLine(std::string_view line);

}  // namespace platform
