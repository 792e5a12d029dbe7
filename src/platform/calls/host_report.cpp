#include "platform/calls/host_report.h"

#include <string>
#include <vector>

#include "common/cp437.h"
#include "platform/calls/call_log.h"
#include "platform/dos/host_note.h"
#include "platform/host/host_services.h"
#include "platform/pc/machine.h"
#include "platform/platform.h"

namespace platform {

namespace {

constexpr char escape = 0x1B;
constexpr size_t longestMirroredLine = 512;

struct Reports {
  bool screenSeen = false;
  std::string node = "-";         // the call log's node field
  std::vector<std::string> held;  // problems for after the terminal is given back
  std::string consoleText;        // console text since its last message
  std::string dosLine;            // the DOS output line so far
  bool inEscape = false;          // inside an ANSI sequence of DOS output
  bool afterEscape = false;       // ESC came last
  std::string reason;             // the host's reason for the message in progress
};

Reports reports;

void writeLine(std::string_view text) {
  host::hostServices().reportLine("quandrel: " + std::string(text));
}

// Takes a host's reason left by the file service just before this output: it
// belongs to the message this output begins or goes on, if any.
void takeReason() {
  std::string note = dos::takeHostNote();
  if (!note.empty()) reports.reason = std::move(note);
}

// A character of the local screen as the log shows it (UTF-8); controls vanish.
void appendShown(std::string& line, uint8_t character) {
  if (line.size() >= longestMirroredLine) return;
  if (character >= 0x80) {
    cp437::appendUtf8(line, cp437::cp437ToUnicode(character));
  } else if (character >= 0x20 && character != 0x7F) {
    line.push_back(static_cast<char>(character));
  }
}

void emitMessage(std::string& text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  size_t start = 0;
  while (start < text.size() && text[start] == ' ') ++start;
  if (start < text.size()) {
    std::string line = text.substr(start);
    if (!reports.reason.empty()) line += " (" + reports.reason + ")";
    writeLine(line);
    reports.reason.clear();
  }
  text.clear();
}

bool mirroring() { return !reports.screenSeen; }

std::string twoDigits(unsigned value) {
  return std::string(1, static_cast<char>('0' + value / 10 % 10)) + static_cast<char>('0' + value % 10);
}

// "2027-01-03 01:40:12": the host's local date and time now.
std::string localDateAndTime() {
  const host::LocalTime now = host::hostServices().localTime();
  const unsigned seconds = now.millisecondOfDay / 1000;
  return std::to_string(now.year) + "-" + twoDigits(now.month) + "-" + twoDigits(now.day) + " " +
         twoDigits(seconds / 3600) + ":" + twoDigits(seconds / 60 % 60) + ":" + twoDigits(seconds % 60);
}

// One line of the call log: the date and time, the node, then the fields; appended
// to the log file, and the line returned.
std::string appendToCallLog(std::string_view fields) {
  const std::string line = localDateAndTime() + "\tnode=" + reports.node + "\t" + std::string(fields);
  if (const std::string failure = appendCallLogLine(line); !failure.empty()) reportProblem(failure);
  return line;
}

}  // namespace

void beginHostReports(bool screenSeen, const std::string& logPath, const std::string& node) {
  reports = Reports{};
  reports.screenSeen = screenSeen;
  if (!node.empty()) reports.node = node;
  beginCallLog(logPath);
}

void endHostReports() {
  for (const std::string& line : reports.held) writeLine(line);
  reports = Reports{};
}

void reportProblem(std::string_view text) {
  if (reports.screenSeen) {
    reports.held.emplace_back(text);
    return;
  }
  writeLine(text);
}

void reportProgress(std::string_view text) {
  if (!reports.screenSeen) writeLine(text);
}

void logCallLine(std::string_view fields) { reportProgress(appendToCallLog(fields)); }

void sysopLine(std::string_view text) { reportProblem(text); }

bool localConsoleAttended() { return reports.screenSeen || host::hostServices().keyboardAttached(); }

std::string_view callerCharacterSet(uint8_t com) { return pc::lineSpeaksUtf8(com) ? "utf8" : "cp437"; }

void logWarning(std::string_view text) {
  appendToCallLog("warning\t" + std::string(text));
  reportProblem("warning: " + std::string(text));
}

void logFailure(std::string_view text) {
  appendToCallLog("error\t" + std::string(text));
  reportProblem("error: " + std::string(text));
}

void mirrorConsoleText(std::string_view text) {
  if (!mirroring()) return;
  takeReason();
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n') {
      // The lines of one message make one line of the log.
      if (!reports.consoleText.empty()) reports.consoleText.push_back(' ');
      continue;
    }
    appendShown(reports.consoleText, static_cast<uint8_t>(c));
  }
  if (!text.empty() && text.back() == '\n') emitMessage(reports.consoleText);
}

void mirrorCursorMoved() {
  if (!mirroring()) return;
  reports.consoleText.clear();
  reports.reason.clear();
}

void mirrorDosOutput(uint8_t character) {
  if (!mirroring()) return;
  if (pc::portOpenOnALine()) {
    // The caller sees this; a reason left for it is not the log's.
    reports.reason.clear();
    dos::clearHostNote();
    return;
  }
  takeReason();
  if (reports.afterEscape) {
    reports.afterEscape = false;
    reports.inEscape = character == '[';
    return;
  }
  if (reports.inEscape) {
    if (character >= 0x40 && character <= 0x7E) reports.inEscape = false;
    return;
  }
  if (character == escape) {
    reports.afterEscape = true;
    return;
  }
  if (character == '\n') {
    emitMessage(reports.dosLine);
    return;
  }
  appendShown(reports.dosLine, character);
}

}  // namespace platform
