// The operations the door needs of DOS, the PC console and keyboard, the clock and
// the PC hardware. This header is the only road from the door's directories down to
// the platform: everything below it (the cell screen, the terminal, the emulated PC,
// the host lines) is reached through these calls alone.
//
// Positions are 1-based, as on the PC text console: columns 1-80, rows 1-25.
// Every call here is also a point where the emulated CPU takes a pending interrupt
// (see interrupts below), exactly as a DOS program is interrupted between instructions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// ---------------------------------------------------------------- console
inline constexpr int screenColumns = 80;
inline constexpr int screenRows = 25;

// Attribute byte: bits 0-3 foreground, bits 4-6 background, bit 7 blink.
inline constexpr uint8_t attributeBlink = 0x80;
inline constexpr uint8_t attributeHighIntensity = 0x08;

// The sixteen PC text colours, as foreground values; the first eight are also the
// backgrounds. Bright forms are the dark ones with the high-intensity bit.
namespace pcColour {
inline constexpr uint8_t black = 0;
inline constexpr uint8_t blue = 1;
inline constexpr uint8_t green = 2;
inline constexpr uint8_t cyan = 3;
inline constexpr uint8_t red = 4;
inline constexpr uint8_t magenta = 5;
inline constexpr uint8_t brown = 6;
inline constexpr uint8_t lightGrey = 7;
inline constexpr uint8_t darkGrey = 8;
inline constexpr uint8_t lightBlue = 9;
inline constexpr uint8_t lightGreen = 10;
inline constexpr uint8_t lightCyan = 11;
inline constexpr uint8_t lightRed = 12;
inline constexpr uint8_t lightMagenta = 13;
inline constexpr uint8_t yellow = 14;
inline constexpr uint8_t white = 15;
}  // namespace pcColour

// Sets the text window to columns left..right and rows top..bottom of the whole
// screen (inclusive); the cursor goes to the window's top-left corner. A rectangle
// that does not fit the screen is ignored.
void setWindow(int left, int top, int right, int bottom);
// Fills the window with blanks in the current attribute; cursor to its top-left.
void clearWindow();
// Cursor relative to the window.
int cursorColumn();
int cursorRow();
// Moves the cursor, relative to the window; a position outside the window is not set.
void setCursor(int column, int row);

uint8_t textAttribute();
void setTextAttribute(uint8_t attribute);
// Foreground 0-15 (16 and up: the low four bits, with blink); clears blink unless
// the value carries 0x80 as in setTextColour(colour + 128).
void setTextColour(uint8_t foreground);
// Background 0-7; keeps foreground and blink.
void setTextBackground(uint8_t background);
// Sets the high-intensity bit (8) of the current attribute.
void setHighIntensity();
// The attribute under the cursor when the program started, with blink cleared.
uint8_t normalAttribute();

// Windowed text output: writes at the cursor in the current attribute; CR, LF, BS and
// BEL act as control characters; at the window's right edge the text wraps; a line
// feed or wrap on the window's bottom row scrolls the window up, the new bottom line
// taking the current attribute. Returns 0, or a DOS error number when the console
// could not be written (a fatal error for the door).
uint16_t consoleWrite(std::string_view text);

// DOS function 2: one character to standard output. Ignores the window and the
// current attribute; a line feed on row 25 scrolls the whole screen. With the ANSI
// console driver on (the default), escape sequences are interpreted: SGR colours set
// the attribute it writes with, cursor moves and erases act. Without it, characters
// keep the attribute of the cell they land on. A Ctrl-C (or Ctrl-Break) waiting in
// the keyboard buffer is taken here and ends the program with exit code 255.
void dosPutChar(uint8_t character);

// The console layer's own Ctrl-Break check (on at start).
void setConsoleBreakCheck(bool on);

// ---------------------------------------------------------------- keyboard
// True while a key code is waiting. An extended key waits as two codes: 0, then its
// scan code (Shift-F1 is 0 then 84, Shift-F9 0 then 92).
bool keyPressed();
// Takes the next key code; waits (idling) when none is pending.
uint8_t readKey();

// ---------------------------------------------------------------- clock
struct TimeOfDay {
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
  uint8_t hundredths;
};
struct Date {
  uint16_t year;
  uint8_t month;
  uint8_t day;
};
// The time of day as DOS gives it. The reading taken at program start is the base;
// later readings advance from it with a monotonic clock, so a clock step or a
// daylight-saving change during a run does not move them.
TimeOfDay timeOfDay();
Date date();
// Waits the given number of milliseconds (services the hardware and the screen).
void delay(uint16_t milliseconds);
// The time-slice release of every wait loop: services the emulated hardware, the
// lines and the screen and, when no handler has run and no key has come since the
// last look, sleeps on the keyboard and line descriptors until one shows something,
// the machine's next timed event or one BIOS tick (55 ms) at most.
void idle();

// ---------------------------------------------------------------- random numbers
void randomize();  // seeds the generator from the time of day
// A uniformly random integer in 0 .. range - 1 (0 when range is 0).
uint32_t randomBelow(uint32_t range);

// ---------------------------------------------------------------- program
// Arguments 1..argumentCount(); argument(0) is the program's name.
int argumentCount();
std::string argument(int index);

// Ends the program with the given exit code: unwinds to the run entry, which then
// runs the exit procedures. Nothing in the door catches it.
[[noreturn]] void endProgram(int exitCode);

// The exit-procedure chain: the run entry calls the installed procedure, which may
// install the one before it again (it is cleared before each call), until none is left.
using ExitProcedure = void (*)();
ExitProcedure exitProcedure();
void setExitProcedure(ExitProcedure procedure);

// Runs a whole program on the platform: reads the host settings (a bad one returns 2
// at once), starts a fresh machine from them unless one is running (in-process tests
// start their own), sets the arguments, takes the terminal, calls main, then the exit
// procedures, gives the terminal back and returns the exit code (0 when main returns).
// A setup check (`checkOnly`) runs the same way but takes no terminal and writes no
// call log.
int runProgram(const std::vector<std::string>& arguments, void (*mainProgram)(), bool checkOnly = false);

// While the exit procedures run (as Turbo Pascal's ExitCode): the exit code the
// program ends with, and whether an end signal of the host (SIGHUP, SIGTERM, ...)
// ended it.
struct ProgramEnding {
  int exitCode = 0;
  bool bySignal = false;
};
ProgramEnding programEnding();

// ---------------------------------------------------------------- the sysop's log
// The call log: one line per call start and end and per warning. Each line is the
// local date and time ("2027-01-03 01:40:12"), "node=" and the node (QUANDREL_NODE,
// "-" when unset), then the program's fields, all separated by tabs; it is appended in
// one write to ZXQUANDR.LOG in the current directory (QUANDREL_LOG names another
// file, or none). When nobody sees the local screen, the line goes to the host's log
// (standard error) as well.
void logCallLine(std::string_view fields);
// A warning for the sysop: "warning" and the text in the call log, and "warning: "
// and the text in the host's log (now when nobody sees the screen, else once the
// terminal has been given back).
void logWarning(std::string_view text);
// A failure that ends the run, told the same way with "error" in place of "warning".
void logFailure(std::string_view text);
// Someone can play a local game: the local screen is seen, or keys can be typed.
bool localConsoleAttended();
// The character set the caller's terminal on COM port `com` (1-4) gets: "utf8" or
// "cp437".
std::string_view callerCharacterSet(uint8_t com);
// Where the installed program keeps its data (the bundled questions), a host path.
std::string installedDataDirectory();
// One line for the sysop in the host's log (standard error), as the setup check
// tells its findings: now when nobody sees the screen, else once the terminal has been
// given back.
void sysopLine(std::string_view text);
// The line the host wired to COM port `com` (1-4), as the setup check tells it:
// "COM1: QUANDREL_COM1=fd:5,telnet: ..." with whether it can be opened (`usable`);
// nothing is opened that would take a caller or speak to one.
std::string describeComLine(uint8_t com, bool& usable);
// The QUANDREL_* settings of the host, "NAME=value" each, as the run reads them.
std::vector<std::string> hostSettings();

// ---------------------------------------------------------------- files (DOS)
// Each service returns 0 or a DOS error number: 2 file not found, 3 path not found,
// 4 too many open files, 5 access denied, 6 invalid handle, 12 invalid access code,
// 18 no more files, 32 sharing violation, 33 lock violation, 39 disk full.
inline constexpr uint16_t dosFileNotFound = 2;
inline constexpr uint16_t dosPathNotFound = 3;
inline constexpr uint16_t dosAccessDenied = 5;
inline constexpr uint16_t dosInvalidHandle = 6;
inline constexpr uint16_t dosSharingViolation = 32;
inline constexpr uint16_t dosLockViolation = 33;
inline constexpr uint16_t dosDiskFull = 39;

// The access-and-sharing byte of function 3Dh: one access (bits 0-2) or'ed with one
// sharing mode (bits 4-6), as dosMode::readOnly | dosMode::denyNone. DOS before 3.0
// knows only the access bits.
namespace dosMode {
inline constexpr uint8_t readOnly = 0x00;
inline constexpr uint8_t writeOnly = 0x01;
inline constexpr uint8_t readWrite = 0x02;
inline constexpr uint8_t accessBits = 0x07;
// Compatibility mode: the mode of function 3Ch and of DOS before sharing.
inline constexpr uint8_t compatibility = 0x00;
inline constexpr uint8_t denyAll = 0x10;
inline constexpr uint8_t denyWrite = 0x20;
inline constexpr uint8_t denyRead = 0x30;
inline constexpr uint8_t denyNone = 0x40;
inline constexpr uint8_t sharingBits = 0x70;
inline constexpr int sharingShift = 4;
}  // namespace dosMode

// Names are DOS names: an optional drive letter ("C:", mapped through
// QUANDREL_DRIVE_C and so on; no letter means the current directory), "\" as the
// separator, each component matched case-insensitively against the host directory;
// a new file is created with the name as the program spelled it.

// The names that are each node's own when several nodes run the program from one
// directory: with QUANDREL_NODE_DIR set, one of these names given bare (no drive, no
// directory) is looked for in that directory first and in the current directory after.
// Names match without regard to case. None until the program gives them; each call
// replaces the list.
void setNodeFileNames(const std::vector<std::string>& names);

// Directory search for an entry of any attributes (hidden, system, directory, ...).
uint16_t findEntry(std::string_view name);
// Function 3Dh: opens an existing file; mode is an access-and-sharing byte (dosMode
// above). Another access or sharing value is refused with 12.
uint16_t dosOpen(std::string_view name, uint8_t mode, int16_t& handle);
// Function 3Ch: creates a file or truncates an existing one, open read/write.
uint16_t dosCreate(std::string_view name, uint8_t attribute, int16_t& handle);
uint16_t dosRead(int16_t handle, void* buffer, uint16_t count, uint16_t& bytesRead);
uint16_t dosWrite(int16_t handle, const void* buffer, uint16_t count, uint16_t& bytesWritten);
// whence: 0 from the start, 1 from the current position, 2 from the end.
uint16_t dosSeek(int16_t handle, int32_t offset, uint8_t whence, int32_t& position);
uint16_t dosFileSize(int16_t handle, int32_t& size);
uint16_t dosClose(int16_t handle);
// Function 5Ch: locks (or unlocks) a byte range of an open file against the other
// programs that lock it; a range held elsewhere gives 33 at once, without waiting.
uint16_t dosLockRegion(int16_t handle, uint32_t offset, uint32_t length, bool lock);

// A file written whole before anyone sees it (the top-ten bulletins, which boards show
// while other nodes rewrite them). Function 3Ch cannot give that: it empties the file
// at once and a reader sees it grow; and DOS's rename (56h) will not replace an
// existing file, so a delete and a rename would leave a moment with no file at all.
// These calls do the whole job, with what only the host can do: the new file goes into
// the directory of the file itself (through a symbolic link, to its target), takes the
// old one's permissions and reaches the disk before it takes the name.
//
// dosCreateReplacement: as 3Ch (the name may be missing, an existing read-only file or
// anything but a regular file is refused with 5), but the new file is empty, open
// read/write, and has no name yet: the old one stays as it is, open or not. Its
// sharing is that of a reader: a program that denies writing does not stop it (its
// open file stays as it was), one that denies reading or all does (32). When the
// directory takes no new file, or the file has other hard links (which a new file
// would cut off), the file is created over the old one instead, as 3Ch does.
uint16_t dosCreateReplacement(std::string_view name, int16_t& handle);
// Puts the replacement in place of the old file in one step, so that a reader sees the
// old file or the new one and never a part, and closes the handle. A replacement that
// any write failed on is not put in place: it is dropped, the old file stays, and the
// first write's error is returned, as is any error of the last steps. dosClose without
// this call drops the replacement too.
// The region locks this program holds on the old file (function 5Ch) are taken on the
// new one before it has the name, and held until the handle that holds them unlocks or
// closes: whoever locks the name next waits for this program as before.
uint16_t dosCommitReplacement(int16_t handle);
// True when the name a handle was opened by no longer leads to the handle's file: a
// replacement has taken the name since (this program's or another's), or the file is
// gone. A lock held on such a handle guards nothing anyone else opens by that name.
bool dosNameReplaced(int16_t handle);

// Function 59h, get extended error: the host's reason for the last file service
// that failed ("ZXQUANDR.DAT: Permission denied"), or empty. It stays for the next
// message the platform writes to the host's log.
std::string dosExtendedError();
// Function 60h, truename: the host path a name leads to (its directories must exist;
// the last part may be missing); empty when it leads nowhere.
std::string dosTrueName(std::string_view name);
// Whether a file of this name can be written now, without creating it: 0; 3 when a
// directory on the way is missing; 5 when it is read-only or no file, or it is
// missing and its directory takes no new file from this program. The reason is noted
// as for a failed open (dosExtendedError). `replaceable`: the directory takes new
// files, so dosCreateReplacement can replace the file in one step (else an existing
// file is rewritten in place).
uint16_t dosCheckCreate(std::string_view name, bool& replaceable);

struct DosVersion {
  uint8_t major;
  uint8_t minor;
};
DosVersion dosVersion();

// ---------------------------------------------------------------- interrupts, ports
// An interrupt handler. It runs with the CPU's interrupt flag clear; it passes an
// interrupt on by calling the previous handler it read from the vector.
using InterruptHandler = void (*)();
InterruptHandler getVector(uint8_t vector);
void setVector(uint8_t vector, InterruptHandler handler);
void disableInterrupts();
void enableInterrupts();
uint8_t inPort(uint16_t port);
void outPort(uint16_t port, uint8_t value);

// ---------------------------------------------------------------- display adapter
struct AdapterInfo {
  int16_t adapter;  // -2: no graphics adapter
  int16_t mode;     // -2: no graphics adapter
};
AdapterInfo detectGraphicsAdapter();

}  // namespace platform
