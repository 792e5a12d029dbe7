// The program calls: arguments, the end with an exit code and the exit-procedure
// chain, the run entry, and the step every platform call starts with.
#include <cstdio>
#include <cstdlib>

#include "platform/configuration.h"
#include "platform/core.h"
#include "platform/dos/dos_files.h"
#include "platform/host/host_services.h"
#include "platform/keyboard_buffer.h"
#include "platform/machine_clock.h"
#include "platform/pc/machine.h"
#include "platform/screen.h"

namespace platform {

namespace {

// What endProgram throws; only runProgram catches it.
struct ProgramEnd {
  int exitCode;
};

struct ProgramState {
  std::vector<std::string> arguments;
  ExitProcedure exitProcedure = nullptr;
  // startMachine has run: a run uses the machine as it stands (an in-process test
  // starts it itself, with its own lines attached) instead of a fresh one.
  bool machineStarted = false;
  bool entering = false;         // inside enter(): no second dispatch
  // The exit procedures are running: an end signal noted now must not cut them short
  // (they give the port and the screen back); the program is ending anyway.
  bool ending = false;
  uint64_t lastLineService = 0;  // machine time of the last service of the lines
};

ProgramState program;

// The lines' system work costs a system call or more: port I/O, which a polling driver
// does in tight loops, leaves it to one service per millisecond of machine time.
constexpr uint64_t lineServiceIntervalMicros = 1000;

// Clears the re-entry flag however enter() is left, endProgram included.
struct EnterGuard {
  EnterGuard() { program.entering = true; }
  ~EnterGuard() { program.entering = false; }
  EnterGuard(const EnterGuard&) = delete;
  EnterGuard& operator=(const EnterGuard&) = delete;
};

std::string checkConfiguration() {
  std::string error = readHostConfiguration(std::getenv, hostConfiguration());
  if (error.empty()) error = pc::configureFromEnvironment();
  if (error.empty()) error = dos::configureFromEnvironment();
  return error;
}

void reportConfigurationError(const std::string& error) {
  constexpr std::string_view prefix = "quandrel: ";
  std::string line = error.starts_with(prefix) ? error : std::string(prefix) + error;
  std::fprintf(stderr, "%s\n", line.c_str());
}

// Runs the chain: each procedure is cleared before it is called, so it runs once
// unless it installs itself again; an end inside one sets the code and goes on.
int runExitProcedures(int exitCode) {
  while (program.exitProcedure != nullptr) {
    ExitProcedure procedure = program.exitProcedure;
    program.exitProcedure = nullptr;
    try {
      procedure();
    } catch (const ProgramEnd& end) {
      exitCode = end.exitCode;
    }
  }
  return exitCode;
}

}  // namespace

namespace core {

void enter() {
  if (program.entering) return;
  // Outside the guard: what the host does here may itself call the platform and still
  // have its interrupts taken.
  const int endCode = host::hostServices().takeEndRequest();
  if (endCode != 0 && !program.ending) endProgram(endCode);
  EnterGuard guard;
  pc::deliverInterrupts();
  const uint64_t now = machineMicros();
  if (now - program.lastLineService >= lineServiceIntervalMicros || now < program.lastLineService) serviceLines();
}

void serviceLines() {
  const uint64_t now = machineMicros();
  program.lastLineService = now;
  pc::serviceLines(now);
}

void resetProgram() {
  program.arguments.clear();
  program.exitProcedure = nullptr;
  program.lastLineService = 0;
}

void startMachine(const MachineStart& start) {
  startClock();
  pc::resetMachine(machineMicros());
  resetConsole(start.ansiDriver);
  setColourDisplay(start.colourDisplay);
  clearKeyboard();
  resetProgram();
  dos::closeAllFiles();
  program.machineStarted = true;
}

void stopMachine() { program.machineStarted = false; }

}  // namespace core

int argumentCount() { return program.arguments.empty() ? 0 : static_cast<int>(program.arguments.size()) - 1; }

std::string argument(int index) {
  if (index < 0 || index >= static_cast<int>(program.arguments.size())) return {};
  return program.arguments[index];
}

void endProgram(int exitCode) { throw ProgramEnd{exitCode}; }

ExitProcedure exitProcedure() { return program.exitProcedure; }

void setExitProcedure(ExitProcedure procedure) { program.exitProcedure = procedure; }

int runProgram(const std::vector<std::string>& arguments, void (*mainProgram)()) {
  std::string error = checkConfiguration();
  if (!error.empty()) {
    reportConfigurationError(error);
    return 2;
  }
  const HostConfiguration& configuration = hostConfiguration();
  if (!program.machineStarted) {
    // A fresh process: the machine and the console start as the configuration says.
    core::startMachine({.ansiDriver = configuration.ansiDriver, .colourDisplay = configuration.colourDisplay});
    error = pc::openConfiguredLines();
    if (!error.empty()) {
      reportConfigurationError(error);
      pc::shutdownMachine(machineMicros());
      return 2;
    }
  }
  program.arguments = arguments;
  const host::HostServices& host = host::hostServices();
  // With standard input and output as a COM line the local screen stays off them.
  host.beginRun(configuration.screen != ScreenChoice::none && !pc::standardIoIsALine(), core::screenView());
  Screen& s = screen();
  s.normalAttribute = static_cast<uint8_t>(s.cells[s.cursorRow - 1][s.cursorColumn - 1].attribute & ~attributeBlink);

  int exitCode = 0;
  program.ending = false;
  try {
    mainProgram();
  } catch (const ProgramEnd& end) {
    exitCode = end.exitCode;
  }
  program.ending = true;
  exitCode = runExitProcedures(exitCode);
  program.ending = false;

  host.showScreen(core::screenView());
  host.endRun();
  pc::shutdownMachine(machineMicros());
  dos::closeAllFiles();
  return exitCode;
}

}  // namespace platform
