// Opening the line the host configured for a COM port. A `tcp-listen` line waits
// here for its one caller, before the door starts. Internal to the platform.
#pragma once

#include <memory>
#include <string>

#include "platform/line/line.h"
#include "platform/line/line_config.h"

namespace lines {

// Opens the line; nullptr and a one-line `error` (starting with `name`, the
// variable's name) when it cannot be opened.
std::shared_ptr<Line> openLine(const LineConfig& wanted, const std::string& name, std::string& error);

}  // namespace lines
