// The setup check (quandrel --check): what the door would make of each of its files
// and the host's settings, told file by file on standard error, with whether a caller
// can play and the top ten can be kept. It starts no game, opens no port, accepts no
// caller and changes no file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The faults the question tool finds in the question file's bytes, one line each
// ("record 3: answer 2 is empty"), with the number of records; `unfit` when any of
// them is a fault rather than a warning. The program hands it in: the tool is no
// part of the door.
struct QuestionFindings {
  std::size_t records = 0;
  std::vector<std::string> lines;
  bool unfit = false;
};
using QuestionCheck = QuestionFindings (*)(std::string_view bytes);

// Runs the check on the platform with the door's arguments: exit code 0 when a
// caller can play and the top ten can be kept, 1 otherwise.
int runSetupCheck(const std::vector<std::string>& arguments, QuestionCheck questionCheck);
