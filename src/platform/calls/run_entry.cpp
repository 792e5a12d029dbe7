// The program calls: arguments, the end with an exit code and the exit-procedure
// chain, and the run entry with the machine it runs on.
#include "platform/calls/run_entry.h"

#include <cstdlib>

#include "platform/calls/call_step.h"
#include "platform/calls/clock.h"
#include "platform/calls/configuration.h"
#include "platform/calls/console.h"
#include "platform/calls/dos_output.h"
#include "platform/calls/host_report.h"
#include "platform/calls/keyboard.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_handles.h"
#include "platform/host/host_services.h"
#include "platform/pc/machine.h"
#include "platform/platform.h"

namespace platform {

namespace {

// The exit code of a run refused for a bad QUANDREL_* setting.
constexpr int badSetting = 2;

// What endProgram throws; only runProgram catches it.
struct ProgramEnd {
  int exitCode;
  bool bySignal = false;
};

struct ProgramState {
  std::vector<std::string> arguments;
  ExitProcedure exitProcedure = nullptr;
  ProgramEnding ending;  // while the exit procedures run
  // startMachine has run: a run uses the machine as it stands (an in-process test
  // starts it itself, with its own lines attached) instead of a fresh one.
  bool machineStarted = false;
};

ProgramState program;

std::string checkConfiguration() {
  std::string error = checkVariableNames(processEnvironment());
  if (error.empty()) error = readHostConfiguration(std::getenv, hostConfiguration());
  if (error.empty()) error = pc::configureFromEnvironment();
  if (error.empty()) error = pc::checkConfiguredLines();
  if (error.empty()) error = dos::configureFromEnvironment();
  return error;
}

// QUANDREL_SCREEN=tty asks for a terminal that the run cannot have; empty when the
// setting holds.
std::string screenSettingRefused(bool screenSeen) {
  if (hostConfiguration().screen != ScreenChoice::tty || screenSeen) return {};
  if (pc::standardIoIsALine()) return "QUANDREL_SCREEN=tty: standard input and output are the caller's line (stdio)";
  return "QUANDREL_SCREEN=tty: standard input and output are not a terminal";
}

// Runs the chain: each procedure is cleared before it is called, so it runs once
// unless it installs itself again; an end inside one sets the code and goes on.
int runExitProcedures(int exitCode) {
  while (program.exitProcedure != nullptr) {
    ExitProcedure procedure = program.exitProcedure;
    program.exitProcedure = nullptr;
    program.ending.exitCode = exitCode;
    try {
      procedure();
    } catch (const ProgramEnd& end) {
      exitCode = end.exitCode;
      program.ending.bySignal = end.bySignal;
    }
  }
  return exitCode;
}

}  // namespace

void startMachine(const MachineStart& start) {
  startClock();
  pc::resetMachine(machineMicros());
  resetScreen(start.ansiDriver);
  resetAnsiDriver();
  setColourDisplay(start.colourDisplay);
  resetKeyboard();
  program.arguments.clear();
  program.exitProcedure = nullptr;
  resetCallStep();
  dos::closeAllFiles();
  // From now on a DOS call is a platform call like the others: an end signal noted
  // while it waited on the host ends the program there.
  dos::setCallStep(beginCall);
  program.machineStarted = true;
}

void stopMachine() { program.machineStarted = false; }

int argumentCount() { return program.arguments.empty() ? 0 : static_cast<int>(program.arguments.size()) - 1; }

std::string argument(int index) {
  if (index < 0 || index >= static_cast<int>(program.arguments.size())) return {};
  return program.arguments[index];
}

void endProgram(int exitCode) { throw ProgramEnd{exitCode}; }

void endProgramOnSignal(int exitCode) { throw ProgramEnd{exitCode, true}; }

ProgramEnding programEnding() { return program.ending; }

std::vector<std::string> hostSettings() {
  std::vector<std::string> settings;
  for (std::string_view entry : processEnvironment()) {
    if (entry.starts_with("QUANDREL_")) settings.emplace_back(entry);
  }
  return settings;
}

ExitProcedure exitProcedure() { return program.exitProcedure; }

void setExitProcedure(ExitProcedure procedure) { program.exitProcedure = procedure; }

int runProgram(const std::vector<std::string>& arguments, void (*mainProgram)(), bool checkOnly) {
  if (const std::string error = checkConfiguration(); !error.empty()) {
    reportProblem(error);
    return badSetting;
  }
  const HostConfiguration& configuration = hostConfiguration();
  if (!program.machineStarted) {
    // A fresh process: the machine and the console start as the configuration says,
    // the ports wired to their lines, which open when the program opens the port.
    startMachine({.ansiDriver = configuration.ansiDriver, .colourDisplay = configuration.colourDisplay});
    pc::wireConfiguredLines();
  }
  program.arguments = arguments;
  const host::HostServices& host = host::hostServices();
  // With standard input and output as a COM line the local screen stays off them.
  const bool screenSeen = host.beginRun(
      !checkOnly && configuration.screen != ScreenChoice::none && !pc::standardIoIsALine(), screenView());
  beginHostReports(screenSeen, checkOnly ? std::string() : configuration.logPath, configuration.node);
  if (const std::string refused = checkOnly ? std::string() : screenSettingRefused(screenSeen); !refused.empty()) {
    reportProblem(refused);
    host.endRun();
    endHostReports();
    pc::shutdownMachine(machineMicros());
    return badSetting;
  }
  Screen& s = screen();
  s.normalAttribute = static_cast<uint8_t>(s.cells[s.cursorRow - 1][s.cursorColumn - 1].attribute & ~attributeBlink);

  int exitCode = 0;
  program.ending = ProgramEnding{};
  holdEndRequests(false);
  try {
    mainProgram();
  } catch (const ProgramEnd& end) {
    exitCode = end.exitCode;
    program.ending.bySignal = end.bySignal;
  }
  holdEndRequests(true);
  exitCode = runExitProcedures(exitCode);
  holdEndRequests(false);

  host.showScreen(screenView());
  host.endRun();
  endHostReports();
  pc::shutdownMachine(machineMicros());
  dos::closeAllFiles();
  return exitCode;
}

}  // namespace platform
