// quandrel-run's command line: its own options first, then the board's drop file,
// then whatever goes to the door.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "bridge/board_caller.h"

namespace launch {

struct RunOptions {
  bool help = false;
  bool version = false;
  bool askName = false;  // a guest on the telnet socket on standard input: no drop file
  bool check = false;      // the setup check of the drop file and the door: no game
  bool websocket = false;  // --ask-name: the guest is a browser (web_name_prompt.h)
  std::vector<std::string> origins;  // --websocket: the pages let in
  std::string dropFile;
  std::vector<std::string> doorArguments;
  std::string doorDirectory;  // empty: the current directory
  std::string doorProgram;    // empty: quandrel beside quandrel-run
  std::string nodeDirectory;  // empty: a private directory made for the run
  board::ReadOptions read;
  std::map<int, std::string> serialDevices;  // the board's COM port number to a device
  int32_t guestLevel = 10;    // --ask-name: the door's own local defaults
  int32_t guestMinutes = 20;
};

// Reads `arguments` (without the program name). Returns an empty text, or one line
// saying what is wrong and what was expected.
std::string parseRunOptions(const std::vector<std::string>& arguments, RunOptions& options);

extern const char* const helpText;

}  // namespace launch
