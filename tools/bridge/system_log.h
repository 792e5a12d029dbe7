// Standard error that is the caller's own socket. inetd hands a service its caller
// on standard input, output and error alike, so what the door and quandrel-run have
// to tell the sysop would reach the caller instead of a log.
#pragma once

namespace launch {

// True when standard error is the very socket standard input is: the caller's, as
// inetd hands it over (a journal's socket under systemd is another one).
bool standardErrorIsTheCallersSocket();

// Gives standard error to the system log instead: a logger(1) reading a pipe that
// becomes descriptor 2, for this program and the door it starts. Where no logger can
// be started, standard error goes to /dev/null, so that nothing meant for the log
// reaches the caller.
void sendStandardErrorToTheSystemLog();

}  // namespace launch
