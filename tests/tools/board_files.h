// Board drop files written for the tests: one sound file of each kind and form, as
// lines a test changes before joining them.
#pragma once

#include <string>
#include <vector>

namespace board_test {

// DOOR32.SYS for a telnet caller on socket handle 5, node 3: real name "Jane Q
// Public", handle "JaneQ", level 30, 45 minutes, ANSI.
inline std::vector<std::string> door32Lines() {
  return {"2", "5", "0", "Mystic BBS 1.12", "7", "Jane Q Public", "JaneQ", "30", "45", "1", "3"};
}

// DOOR.SYS, 31 lines, for a caller on COM1: at 19200 on a port locked at 38400,
// node 1, "John Smith", password SECRET99, level 50, 45 minutes, GR.
inline std::vector<std::string> doorSys31Lines() {
  return {"COM1:", "19200", "8", "1", "38400", "Y", "Y", "Y", "Y", "John Smith", "Springfield, IL",
          "555-0100", "555-0101", "SECRET99", "50", "12", "01/02/94", "2700", "45", "GR", "24", "N",
          "1,2,3", "1", "12/31/99", "17", "Z", "0", "0", "0", "9999"};
}

// The 52-line form of the same caller, alias "Smitty" on line 36.
inline std::vector<std::string> doorSys52Lines() {
  std::vector<std::string> lines = doorSys31Lines();
  const std::vector<std::string> more = {"01/01/70", "C:\\BBS", "C:\\BBS\\GEN", "Sysop Person", "Smitty",
                                         "00:00", "Y", "Y", "Y", "7", "0", "01/01/94", "10:00", "09:00",
                                         "0", "0", "0", "0", "None", "0", "0"};
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

// DORINFO1.DEF for "JOHN SMITH" on COM2 at 9600, ANSI, level 20, 33 minutes, without
// the FOSSIL line that many boards leave out.
inline std::vector<std::string> dorinfoLines() {
  return {"ZENTARIO BBS", "SYSOP", "PERSON", "COM2", "9600 BAUD,N,8,1", "0", "JOHN", "SMITH",
          "SPRINGFIELD", "1", "20", "33"};
}

// The lines joined, each followed by `end`.
inline std::string joined(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

// `lines` with line `number` (1 based) replaced by `text`.
inline std::vector<std::string> with(std::vector<std::string> lines, std::size_t number, std::string text) {
  lines.at(number - 1) = std::move(text);
  return lines;
}

// The first `count` of `lines`.
inline std::vector<std::string> firstLines(std::vector<std::string> lines, std::size_t count) {
  lines.resize(count);
  return lines;
}

}  // namespace board_test
