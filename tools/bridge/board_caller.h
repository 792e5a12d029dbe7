// The caller as a board's drop file describes them, in one neutral record whatever
// the board wrote (DOOR32.SYS, DOOR.SYS, DORINFOn.DEF), and what stops a file from
// being read.
#pragma once

#include <cstdint>
#include <string>

namespace board {

enum class DropFileKind : uint8_t {
  unknown,
  door32Sys,   // 11 lines, a socket handle for telnet callers
  doorSys31,   // DOOR.SYS, 31 lines
  doorSys52,   // DOOR.SYS, the 52-line form (adds the alias on line 36)
  dorinfoDef,  // DORINFOn.DEF, 13 lines
};

// Where the caller is.
enum class PortKind : uint8_t {
  local,   // at the sysop's keyboard: no line
  serial,  // on a serial port of the board, COM `comPort`
  socket,  // on a telnet socket the board passes as descriptor `socketHandle`
  stdio,   // on standard input and output (the board redirects the door's I/O)
};

// Which of the board's names becomes the door's caller name.
enum class NameChoice : uint8_t {
  handle,    // the alias where the file has one and it is not blank, else the real name
  realName,  // the real name only
};

struct ReadOptions {
  NameChoice name = NameChoice::handle;
  // The board passes the caller on standard input and output: whatever the file says
  // of the port, the run is remote on stdio.
  bool stdio = false;
};

struct BoardCaller {
  DropFileKind kind = DropFileKind::unknown;
  std::string name;  // blanks trimmed, as the board wrote it
  PortKind portKind = PortKind::local;
  int comPort = 0;        // serial: the board's COM port number, 1 or more
  int socketHandle = -1;  // socket: the inherited descriptor
  int32_t speed = 0;        // the caller's speed in bit/s; 0 when the board gives none
  int32_t lockedSpeed = 0;  // the serial port's locked rate (DOOR.SYS line 5); 0: none
  int32_t securityLevel = 0;
  int32_t minutesLeft = 0;
  bool colour = false;  // the caller's terminal takes ANSI colour
  int32_t node = 0;     // the board's node number; 0 when the file gives none
  bool operator==(const BoardCaller&) const = default;
};

// Why a file was refused: the line (1 based; 0 for the file as a whole) and what was
// expected there.
struct Refusal {
  int line = 0;
  std::string expected;
  bool operator==(const Refusal&) const = default;
};

// A read gives a caller or a refusal.
struct BoardRead {
  BoardCaller caller;
  bool ok = false;
  Refusal refusal;
};

}  // namespace board
