// The lines the platform gives the log of whoever started the program (a board's
// log: standard error), each prefixed "quandrel: ". When nobody sees the local
// screen (it is off, or standard output is the caller's line), what the door shows
// only there goes to that log as well, so that a run never fails unheard: each
// message of the console's text output (the usage text, the UART report, a fatal
// error's report) and each line of DOS output while no port is open on a line (no
// caller sees it). A message that comes right after a file service failed, or
// after a file's size was taken, carries the host's reason (dos/host_note.h).
// Internal to the platform.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The run begins; `screenSeen`: the sysop's terminal shows the local screen. The
// call log's lines go to `logPath` (empty: no log file) and name `node` ("-" when
// empty).
void beginHostReports(bool screenSeen, const std::string& logPath = {}, const std::string& node = {});
// The terminal has been given back: the problems held meanwhile go out now.
void endHostReports();

// Something the host should know: now when nobody sees the screen, else once the
// terminal has been given back (a line written now would land on the screen).
void reportProblem(std::string_view text);
// News that matters only while it is true (a caller is awaited): now when nobody
// sees the screen, else not at all.
void reportProgress(std::string_view text);

// platform.h's logCallLine and logWarning are these reports' too (host_report.cpp).

// The local screen's output as the console calls make it.
void mirrorConsoleText(std::string_view text);
// The console's cursor or window was set: text without a line end written before
// was a field on the screen (the status line), not a message.
void mirrorCursorMoved();
void mirrorDosOutput(uint8_t character);

}  // namespace platform
