#include "platform/calls/line_opening.h"

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/calls/call_step.h"
#include "platform/calls/clock.h"
#include "platform/calls/console.h"
#include "platform/calls/host_report.h"
#include "platform/calls/keyboard.h"
#include "platform/host/host_services.h"
#include "platform/line/open_line.h"
#include "platform/pc/machine.h"
#include "platform/platform.h"

namespace platform {

namespace {

// The longest sleep of a wait for a line: end signals cut it short anyway.
constexpr uint64_t longestSleepMicros = 1'000'000;

// One sleep of the wait: until the opening's deadline or something on its
// descriptor, the end signals taken. The sysop's keys are kept for the door; a
// Ctrl-C among them ends the wait as DOS takes one (exit code 255).
void waitFor(const lines::LineOpening& opening) {
  const host::HostServices& host = host::hostServices();
  const uint64_t now = machineMicros();
  const uint64_t deadline = std::min(opening.waitDeadline(), now + longestSleepMicros);
  std::vector<pollfd> descriptors;
  if (opening.waitDescriptor() >= 0) descriptors.push_back(pollfd{opening.waitDescriptor(), POLLIN, 0});
  const uint64_t hostDeadline = host.monotonicMicros() + (deadline > now ? deadline - now : 0);
  if (host.sleepUntil(hostDeadline, descriptors) == host::Wake::keys) {
    takeHostKeys();
    breakCheckPoint();
  }
  beginCall();
}

void openLineOf(int com) {
  const std::string port = "COM" + std::to_string(com);
  const std::string variable = "QUANDREL_" + port;
  const lines::LineConfig& wanted = pc::configuredLine(com);
  if (wanted.kind == lines::LineKind::none) {
    reportProblem(port + " was opened but has no line: no caller can be reached (set " + variable +
                  " to tcp-listen:HOST:PORT, fd:N, stdio or serial:DEVICE)");
    return;
  }
  lines::LineOpening opening(wanted, variable);
  opening.start(machineMicros());
  if (!opening.done()) {
    if (const std::string notice = opening.waitingNotice(); !notice.empty()) reportProgress(notice);
    host::hostServices().showScreen(screenView());
  }
  while (!opening.done()) {
    waitFor(opening);
    opening.step(machineMicros());
    if (const std::string notice = opening.takeNotice(); !notice.empty()) reportProgress(notice);
  }
  if (opening.line() == nullptr) {
    reportProblem(opening.error());
    endProgram(lineCannotBeOpened);
  }
  pc::attachLine(com, opening.line());
}

// A listening line is tried: bound and let go at once, no caller taken in.
std::string tryListening(const lines::LineConfig& wanted, const std::string& variable) {
  lines::LineOpening opening(wanted, variable);
  opening.start(machineMicros());
  return opening.done() && opening.line() == nullptr ? opening.error() : std::string();
}

}  // namespace

std::string describeComLine(uint8_t com, bool& usable) {
  usable = false;
  const std::string port = "COM" + std::to_string(com);
  const std::string variable = "QUANDREL_" + port;
  if (com < 1 || com > pc::comPortCount) return port + ": no such port on this PC (COM1 to COM4)";
  const lines::LineConfig& wanted = pc::configuredLine(com);
  if (wanted.kind == lines::LineKind::none) {
    return port + ": no line (" + variable + " is unset): no caller can be reached; set it to " +
           "tcp-listen:HOST:PORT, fd:N, stdio or serial:DEVICE";
  }
  const char* setting = std::getenv(variable.c_str());
  const std::string head = port + ": " + variable + "=" + (setting == nullptr ? "" : setting) + ": ";
  std::string problem = lines::checkLine(wanted, variable);
  if (problem.empty() && wanted.kind == lines::LineKind::tcpListen) problem = tryListening(wanted, variable);
  if (!problem.empty()) return head + "cannot be opened: " + problem;
  usable = true;
  return head + "can be opened";
}

void openRequestedLines() {
  for (int com = pc::takeLineRequest(); com != 0; com = pc::takeLineRequest()) openLineOf(com);
}

}  // namespace platform
