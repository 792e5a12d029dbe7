// The configured line of a port, opened when the door opens the port (its DTR comes
// on): a local run never touches a line, and a run that ends before it opens the
// port accepts no caller. Internal to the platform.
#pragma once

namespace platform {

// The exit code of a run whose line cannot be opened, as of a bad setting.
inline constexpr int lineCannotBeOpened = 2;

// Opens and attaches the lines of the ports the program has just opened, waiting on
// the host (and taking end signals) while a line waits for its caller or for its
// client's answer; a port that has no line configured is told of in the host's log.
// A line that cannot be opened ends the program with lineCannotBeOpened.
void openRequestedLines();

}  // namespace platform
