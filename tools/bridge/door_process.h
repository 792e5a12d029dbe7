// Running the door as a child: in its directory, with its environment, passing on
// the signals that reach quandrel-run while it runs.
#pragma once

#include <string>
#include <vector>

namespace launch {

struct DoorLaunch {
  std::string program;  // an absolute path
  std::vector<std::string> arguments;  // the door's arguments, without its name
  std::string directory;               // the door's current directory
  std::vector<std::string> environment;
};

// Starts the door and waits for its end. Returns its exit code, 128 + N when signal
// N ended it, or -1 with `error` set when it could not be started. The signals passed
// on stay blocked afterwards: the caller is about to end.
int runDoor(const DoorLaunch& launch, std::string& error);

}  // namespace launch
