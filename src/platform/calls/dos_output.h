// DOS character output's ANSI console driver (dosPutChar is in platform.h). Internal
// to the platform.
#pragma once

namespace platform {

// The driver as loaded: no sequence under way, light grey on black, the cursor it
// saves at 1,1. Sets the screen's ANSI colours to its own.
void resetAnsiDriver();

}  // namespace platform
