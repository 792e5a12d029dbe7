// The run entry's machine: what runProgram starts unless the machine is running
// already (the in-process tests start it themselves, with their own lines attached).
// runProgram, the arguments, endProgram and the exit procedures are in platform.h.
// Internal to the platform.
#pragma once

namespace platform {

struct MachineStart {
  bool ansiDriver = true;     // the console's ANSI driver loaded
  bool colourDisplay = true;  // a colour display adapter, else a monochrome one
};
// Powers the machine on: the clocks from the host, the PC reset, a blank console, an
// empty keyboard, no arguments and no exit procedure, no open files.
void startMachine(const MachineStart& start);
// Powers it off: the next run starts a fresh machine from the configuration.
void stopMachine();
// endProgram for an end signal of the host: programEnding() tells the exit
// procedures so.
[[noreturn]] void endProgramOnSignal(int exitCode);

}  // namespace platform
