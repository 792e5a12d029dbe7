// Program entry and run flow.
#pragma once

#include <string>
#include <vector>

// The whole door, from start-up to its exit code, on the platform it runs on.
// main() and the in-process tests call it; it can run again in the same process.
int runQuandrel(const std::vector<std::string>& arguments);

// The door's main program (start-up, the run and the closing), for runProgram.
void quandrelMain();

// Every door record (run state, caller record, file records, output and input flags,
// the serial driver, the game) back to its start values; runQuandrel does this first.
void resetDoorRecords();

// Start-up up to the question file: the exit procedure installed, the run's values
// set, the command line read, the drop file chosen and every text file named.
void prepareRun();

// The exit procedure: closes the files, restores the local screen and, for a remote
// caller, gives the port back. Runs once on every end.
void exitCleanup();

// The eight lines of the title box, in yellow.
void showTitleBox();
