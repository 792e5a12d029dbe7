// From a board's drop file to the door's: each kind and form of board file, read
// leniently, and the 20 lines the door gets for it; the files that are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board_files.h"
#include "bridge/board_drop_file.h"
#include "bridge/door_drop_file.h"
#include "bridge/door_environment.h"
#include "support/named_cases.h"

namespace {

using test_support::PrintTo;

using board::DropFileKind;
using board::NameChoice;
using board::ReadOptions;
using board_test::joined;
using board_test::with;

// The lines of the door's drop file that carry something; the others are always the
// same values that read as nothing.
struct DoorFile {
  // Decimal text, as in the other fields. "0" stands for a board file that gives no node, such as
  // a DOOR32.SYS of ten lines or a DORINFO file found by its content, where the file name holds no
  // digit to take the node from.
  const char* node;
  const char* name;
  const char* speed;
  // Only tells local from remote: "0" is local and "1" is a remote caller, whichever port the
  // board used. A board caller on COM2 still gives "1" here, and the real port number shows up in
  // the line setting instead.
  const char* comPort;
  // "TRUE" for emulation 1 in DOOR32.SYS and for GR in DOOR.SYS. NG and 7E both give "FALSE".
  const char* colour;
  const char* level;
  // Whole minutes, held to the sixteen-bit maximum, so 40000 becomes "32767". Zero minutes left
  // becomes "-1", which is how the door is told that there is no time.
  const char* minutes;
  // Tied to portSpeed: "TRUE" when the port is opened at the caller's speed, "FALSE" when the
  // board locked it at another one. A local caller has "FALSE" with a port speed of "0".
  const char* atCallerSpeed;
  const char* portSpeed;
};

std::vector<std::string> doorLines(const DoorFile& door) {
  return {door.node, door.name, "", "",   door.speed, door.comPort, "0",     "0",     "",
          door.colour, door.level, "0", "0", door.minutes, "0", "0", "FALSE", "FALSE", door.atCallerSpeed,
          door.portSpeed};
}

// The defaults: the caller's handle is preferred as the name, with the real name taken when the
// handle is blank, and a telnet caller must come with a usable socket handle.
constexpr ReadOptions handles{};
// There is no way back to the handle with this choice: an empty real name is refused even though
// the handle line is filled in.
constexpr ReadOptions realNames{.name = NameChoice::realName};
// Overrides the port the board describes. A DOOR32.SYS with comm type 0 or handle -1 is then read
// as a remote caller, and a locked DOOR.SYS port is ignored, so 19200 locked at 38400 opens at
// 19200.
constexpr ReadOptions onStdio{.stdio = true};

// One board file and the three things that must come out of it: the kind that was recognised, the
// door's lines and the line setting. The file name matters as much as the bytes, since it can
// decide the kind and, for DORINFOn.DEF, supplies the node.
struct ConversionCase {
  const char* name;
  const char* fileName;
  std::string bytes;
  ReadOptions options;
  DropFileKind kind;
  DoorFile door;
  std::string line;  // QUANDREL_COM1, a serial COMn given as /dev/ttyUSBn
};

class BoardToDoor : public testing::TestWithParam<ConversionCase> {};

// Runs a row through the whole chain: the bytes are read into a caller, and that caller alone then
// yields both the door's lines and the line setting. The read has to succeed before the caller
// means anything, hence the ASSERT, while the later checks are independent and may each report
// their own difference.
TEST_P(BoardToDoor, GivesTheDoorsDropFile) {
  const ConversionCase& row = GetParam();
  const board::BoardRead read = board::readBoardDropFile(row.fileName, row.bytes, row.options);
  ASSERT_TRUE(read.ok) << board::refusalText(row.fileName, read.refusal);
  EXPECT_EQ(read.caller.kind, row.kind) << board::kindName(read.caller.kind);
  EXPECT_EQ(board::doorDropFileLines(read.caller), doorLines(row.door));
  // Built from the port number that was read, so the expected setting also checks that number.
  // COM2 must give "serial:/dev/ttyUSB2", although the door's own file says port 1. For socket,
  // stdio and local callers the device leaves no trace in the result.
  const std::string device = "/dev/ttyUSB" + std::to_string(read.caller.comPort);
  EXPECT_EQ(launch::callerLineSetting(read.caller, device), row.line);
}

const std::string longName(300, 'x');
// The longest name the door's field takes, 255 characters. It must stay a named object defined
// above the table: the row keeps only the pointer from c_str(), so the string has to be built
// before the table is and has to live until the tests have run.
const std::string longNameCut(255, 'x');

const ConversionCase conversionCases[] = {
    // DOOR32.SYS
    {"Door32TelnetHandleAndNominalSpeed", "DOOR32.SYS", joined(board_test::door32Lines()), handles,
     DropFileKind::door32Sys, {"3", "JaneQ", "38400", "1", "TRUE", "30", "45", "TRUE", "38400"}, "fd:5,telnet"},
    {"Door32RealNameAndSpeed", "DOOR32.SYS", joined(with(with(board_test::door32Lines(), 3, "115200"), 10, "0")),
     realNames, DropFileKind::door32Sys,
     {"3", "Jane Q Public", "115200", "1", "FALSE", "30", "45", "TRUE", "115200"}, "fd:5,telnet"},
    {"Door32BlankHandleGivesTheRealName", "door32.sys", joined(with(board_test::door32Lines(), 7, "   ")), handles,
     DropFileKind::door32Sys, {"3", "Jane Q Public", "38400", "1", "TRUE", "30", "45", "TRUE", "38400"},
     "fd:5,telnet"},
    {"Door32Local", "DOOR32.SYS", joined(with(board_test::door32Lines(), 1, "0")), handles, DropFileKind::door32Sys,
     {"3", "JaneQ", "0", "0", "TRUE", "30", "45", "FALSE", "0"}, ""},
    {"Door32LocalOnStdioIsRemote", "DOOR32.SYS", joined(with(board_test::door32Lines(), 1, "0")), onStdio,
     DropFileKind::door32Sys, {"3", "JaneQ", "38400", "1", "TRUE", "30", "45", "TRUE", "38400"}, "stdio"},
    {"Door32NoHandleOnStdio", "DOOR32.SYS", joined(with(board_test::door32Lines(), 2, "-1")), onStdio,
     DropFileKind::door32Sys, {"3", "JaneQ", "38400", "1", "TRUE", "30", "45", "TRUE", "38400"}, "stdio"},
    {"Door32Serial", "DOOR32.SYS", joined(with(with(with(board_test::door32Lines(), 1, "1"), 2, "2"), 3, "9600")),
     handles, DropFileKind::door32Sys, {"3", "JaneQ", "9600", "1", "TRUE", "30", "45", "TRUE", "9600"},
     "serial:/dev/ttyUSB2"},
    {"Door32LfBlanksAndNoNodeLine", "DOOR32.SYS",
     "2 \n 5\n0\nMystic\n7\n Jane Q Public \nJaneQ  \n 30\t\n45 \n1", handles, DropFileKind::door32Sys,
     {"0", "JaneQ", "38400", "1", "TRUE", "30", "45", "TRUE", "38400"}, "fd:5,telnet"},
    {"Door32ExtraLinesAndCtrlZ", "DOOR32.SYS", joined(board_test::door32Lines()) + "extra\r\nmore\r\n\x1a junk",
     handles, DropFileKind::door32Sys, {"3", "JaneQ", "38400", "1", "TRUE", "30", "45", "TRUE", "38400"},
     "fd:5,telnet"},
    {"Door32LoneCarriageReturns", "DOOR32.SYS", joined(board_test::door32Lines(), "\r"), handles,
     DropFileKind::door32Sys, {"3", "JaneQ", "38400", "1", "TRUE", "30", "45", "TRUE", "38400"}, "fd:5,telnet"},
    {"Door32FoundByContent", "/bbs/node3/drop.txt", joined(board_test::door32Lines()), handles,
     DropFileKind::door32Sys, {"3", "JaneQ", "38400", "1", "TRUE", "30", "45", "TRUE", "38400"}, "fd:5,telnet"},
    // DOOR.SYS
    {"DoorSysLockedPort", "DOOR.SYS", joined(board_test::doorSys31Lines()), handles, DropFileKind::doorSys31,
     {"1", "John Smith", "19200", "1", "TRUE", "50", "45", "FALSE", "38400"}, "serial:/dev/ttyUSB1"},
    {"DoorSysLowerCaseNoColonLfNoLock", "door.sys",
     joined(with(with(with(board_test::doorSys31Lines(), 1, "com2 "), 5, "N"), 20, "ng"), "\n"), handles,
     DropFileKind::doorSys31, {"1", "John Smith", "19200", "1", "FALSE", "50", "45", "TRUE", "19200"},
     "serial:/dev/ttyUSB2"},
    {"DoorSysLocal", "DOOR.SYS", joined(with(board_test::doorSys31Lines(), 1, "COM0:")), handles,
     DropFileKind::doorSys31, {"1", "John Smith", "0", "0", "TRUE", "50", "45", "FALSE", "0"}, ""},
    {"DoorSysSevenBit", "DOOR.SYS", joined(with(board_test::doorSys31Lines(), 20, "7E")), handles,
     DropFileKind::doorSys31, {"1", "John Smith", "19200", "1", "FALSE", "50", "45", "FALSE", "38400"},
     "serial:/dev/ttyUSB1"},
    {"DoorSysMissingLastLine", "DOOR.SYS",
     joined(board_test::firstLines(board_test::doorSys31Lines(), 30)),
     handles, DropFileKind::doorSys31, {"1", "John Smith", "19200", "1", "TRUE", "50", "45", "FALSE", "38400"},
     "serial:/dev/ttyUSB1"},
    {"DoorSysOnStdioOpensAtTheCallersSpeed", "DOOR.SYS", joined(board_test::doorSys31Lines()), onStdio,
     DropFileKind::doorSys31, {"1", "John Smith", "19200", "1", "TRUE", "50", "45", "TRUE", "19200"}, "stdio"},
    {"DoorSys52Alias", "DOOR.SYS", joined(board_test::doorSys52Lines()), handles, DropFileKind::doorSys52,
     {"1", "Smitty", "19200", "1", "TRUE", "50", "45", "FALSE", "38400"}, "serial:/dev/ttyUSB1"},
    {"DoorSys52RealName", "DOOR.SYS", joined(board_test::doorSys52Lines()), realNames, DropFileKind::doorSys52,
     {"1", "John Smith", "19200", "1", "TRUE", "50", "45", "FALSE", "38400"}, "serial:/dev/ttyUSB1"},
    {"DoorSys52BlankAlias", "DOOR.SYS", joined(with(board_test::doorSys52Lines(), 36, "")), handles,
     DropFileKind::doorSys52, {"1", "John Smith", "19200", "1", "TRUE", "50", "45", "FALSE", "38400"},
     "serial:/dev/ttyUSB1"},
    {"DoorSysFoundByContent", "CALLINFO", joined(board_test::doorSys31Lines()), handles, DropFileKind::doorSys31,
     {"1", "John Smith", "19200", "1", "TRUE", "50", "45", "FALSE", "38400"}, "serial:/dev/ttyUSB1"},
    // DORINFOn.DEF
    {"DorinfoSerialNodeFromTheName", "DORINFO1.DEF", joined(board_test::dorinfoLines()), handles,
     DropFileKind::dorinfoDef, {"1", "JOHN SMITH", "9600", "1", "TRUE", "20", "33", "TRUE", "9600"},
     "serial:/dev/ttyUSB2"},
    {"DorinfoLocal", "DORINFO2.DEF", joined(with(with(board_test::dorinfoLines(), 4, "COM0"), 5, "0 BAUD,N,8,1")),
     handles, DropFileKind::dorinfoDef, {"2", "JOHN SMITH", "0", "0", "TRUE", "20", "33", "FALSE", "0"}, ""},
    {"DorinfoColonNoLastNameNoGraphics", "dorinfo1.def",
     joined(with(with(with(with(board_test::dorinfoLines(), 4, "COM1:"), 5, "38400 BAUD,N,8,1"), 8, ""), 10, "0")) +
         "-1\r\n",
     handles, DropFileKind::dorinfoDef, {"1", "JOHN", "38400", "1", "FALSE", "20", "33", "TRUE", "38400"},
     "serial:/dev/ttyUSB1"},
    {"DorinfoOnStdio", "DORINFO1.DEF", joined(board_test::dorinfoLines()), onStdio, DropFileKind::dorinfoDef,
     {"1", "JOHN SMITH", "9600", "1", "TRUE", "20", "33", "TRUE", "9600"}, "stdio"},
    {"DorinfoFoundByContent", "node.def", joined(board_test::dorinfoLines()), handles, DropFileKind::dorinfoDef,
     {"0", "JOHN SMITH", "9600", "1", "TRUE", "20", "33", "TRUE", "9600"}, "serial:/dev/ttyUSB2"},
    // Values fitted to the door.
    {"NameCutToTheDoorsField", "DOOR32.SYS", joined(with(board_test::door32Lines(), 7, longName)), handles,
     DropFileKind::door32Sys, {"3", longNameCut.c_str(), "38400", "1", "TRUE", "30", "45", "TRUE", "38400"},
     "fd:5,telnet"},
    {"Utf8NameInPcText", "DOOR32.SYS", joined(with(board_test::door32Lines(), 7, "J\xc3\xbcrgen \xe2\x82\xac")),
     handles, DropFileKind::door32Sys, {"3", "J\x81rgen ?", "38400", "1", "TRUE", "30", "45", "TRUE", "38400"},
     "fd:5,telnet"},
    {"LevelAndMinutesFitSixteenBits", "DOOR32.SYS",
     joined(with(with(board_test::door32Lines(), 8, "99999"), 9, "40000")), handles, DropFileKind::door32Sys,
     {"3", "JaneQ", "38400", "1", "TRUE", "32767", "32767", "TRUE", "38400"}, "fd:5,telnet"},
    {"NoMinutesLeftIsNoTimeForTheDoor", "DOOR32.SYS", joined(with(board_test::door32Lines(), 9, "0")), handles,
     DropFileKind::door32Sys, {"3", "JaneQ", "38400", "1", "TRUE", "30", "-1", "TRUE", "38400"}, "fd:5,telnet"},
};

// GoogleTest needs the instance names made by the last argument to be unique within the suite and
// to hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, BoardToDoor, testing::ValuesIn(conversionCases), test_support::caseName);

// Compares the complete text, so the line ends and the constant lines are checked too. The node,
// the colour and the locked speed are left at their defaults, which must come out as "0", "FALSE"
// and a port opened at the caller's 2400.
TEST(DoorDropFile, IsTwentyLinesEachEndedWithCrLf) {
  board::BoardCaller caller;
  caller.name = "Jane";
  caller.portKind = board::PortKind::socket;
  caller.socketHandle = 4;
  caller.speed = 2400;
  caller.securityLevel = 10;
  caller.minutesLeft = 30;
  EXPECT_EQ(board::doorDropFileText(caller),
            "0\r\nJane\r\n\r\n\r\n2400\r\n1\r\n0\r\n0\r\n\r\nFALSE\r\n10\r\n0\r\n0\r\n30\r\n0\r\n0\r\n"
            "FALSE\r\nFALSE\r\nTRUE\r\n2400\r\n");
}

// The door's file is read by line, so a carriage return inside the name would push every later
// value down one line, and 0x1A is the DOS end-of-file mark. Both are dropped, as is 0x7F, while
// the ordinary space stays: the name comes out as "Jane Q".
TEST(DoorDropFile, ANameCannotEndTheDoorsLineOrFileEarly) {
  board::BoardCaller caller;
  caller.name = "Ja\rne\x1a Q\x7f";
  const std::vector<std::string> lines = board::doorDropFileLines(caller);
  ASSERT_EQ(lines.size(), 20u);
  EXPECT_EQ(lines[1], "Jane Q");
}

TEST(DoorDropFile, NeverCarriesTheBoardsPassword) {
  const board::BoardRead read = board::readBoardDropFile("DOOR.SYS", joined(board_test::doorSys52Lines()), handles);
  ASSERT_TRUE(read.ok);
  EXPECT_EQ(board::doorDropFileText(read.caller).find("SECRET99"), std::string::npos);
}

// ------------------------------------------------------------------ refusals

struct RefusalCase {
  const char* name;
  const char* fileName;
  std::string bytes;
  ReadOptions options;
  // Counted from 1. For a file that ends too soon it is the first line that is absent, so five
  // lines of DOOR32.SYS give 6 and an empty file gives 1.
  int line;
  std::string expected;  // the whole text after "FILE line N: "
};

class BoardRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(BoardRefusal, NamesTheLineAndWhatWasExpected) {
  const RefusalCase& row = GetParam();
  const board::BoardRead read = board::readBoardDropFile(row.fileName, row.bytes, row.options);
  ASSERT_FALSE(read.ok);
  EXPECT_EQ(read.refusal.line, row.line);
  EXPECT_EQ(read.refusal.expected, row.expected);
  EXPECT_EQ(board::refusalText(row.fileName, read.refusal).find("SECRET99"), std::string::npos);
}

const RefusalCase refusalCases[] = {
    {"Door32TelnetWithoutHandle", "DOOR32.SYS", joined(with(board_test::door32Lines(), 2, "-1")), handles, 2,
     "expected the caller's socket handle (give --stdio when the board passes the caller on standard input and "
     "output), found \"-1\""},
    {"Door32HandleTooLarge", "DOOR32.SYS", joined(with(board_test::door32Lines(), 2, "70000")), handles, 2,
     "expected the caller's socket handle (give --stdio when the board passes the caller on standard input and "
     "output), found \"70000\""},
    {"Door32UnknownCommType", "DOOR32.SYS", joined(with(board_test::door32Lines(), 1, "7")), handles, 1,
     "expected the comm type 0 (local), 1 (serial) or 2 (telnet), found \"7\""},
    {"Door32SerialPortZero", "DOOR32.SYS", joined(with(with(board_test::door32Lines(), 1, "1"), 2, "0")), handles, 2,
     "expected the caller's COM port number, 1 or more, found \"0\""},
    {"Door32SpeedNoNumber", "DOOR32.SYS", joined(with(board_test::door32Lines(), 3, "fast")), handles, 3,
     "expected the speed in bit/s, a number of 0 or more, found \"fast\""},
    {"Door32NoNameAtAll", "DOOR32.SYS", joined(with(with(board_test::door32Lines(), 6, " "), 7, "")), handles, 6,
     "expected the caller's name, found an empty line"},
    {"Door32EmptyRealName", "DOOR32.SYS", joined(with(board_test::door32Lines(), 6, "")), realNames, 6,
     "expected the caller's name, found an empty line"},
    {"Door32LevelNoNumber", "DOOR32.SYS", joined(with(board_test::door32Lines(), 8, "high")), handles, 8,
     "expected the security level, a number, found \"high\""},
    {"Door32MinutesNoNumber", "DOOR32.SYS", joined(with(board_test::door32Lines(), 9, "45m")), handles, 9,
     "expected the minutes left, a number, found \"45m\""},
    {"Door32EmulationNoNumber", "DOOR32.SYS", joined(with(board_test::door32Lines(), 10, "ANSI")), handles, 10,
     "expected the emulation 0 (ASCII), 1 (ANSI), 2 (AVATAR), 3 (RIP) or 4, found \"ANSI\""},
    {"Door32Short", "DOOR32.SYS", "2\r\n5\r\n0\r\nMystic\r\n7\r\n", handles, 6,
     "expected 10 lines or more of DOOR32.SYS, found the end of the file"},
    {"Door32Empty", "DOOR32.SYS", "", onStdio, 1, "expected 10 lines or more of DOOR32.SYS, found the end of the file"},
    {"DoorSysNoPort", "DOOR.SYS", joined(with(board_test::doorSys31Lines(), 1, "LPT1:")), handles, 1,
     "expected the port as COM0 (local), COM1, COM2, ..., found \"LPT1:\""},
    {"DoorSysSpeedWithUnit", "DOOR.SYS", joined(with(board_test::doorSys31Lines(), 2, "2400 BPS")), handles, 2,
     "expected the speed in bit/s, a number of 0 or more, found \"2400 BPS\""},
    {"DoorSysEmptyName", "DOOR.SYS", joined(with(board_test::doorSys31Lines(), 10, "")), handles, 10,
     "expected the caller's name, found an empty line"},
    {"DoorSysLevelBesideThePassword", "DOOR.SYS", joined(with(board_test::doorSys52Lines(), 15, "")), handles, 15,
     "expected the security level, a number, found an empty line"},
    {"DoorSysUnknownGraphics", "DOOR.SYS", joined(with(board_test::doorSys31Lines(), 20, "RIP")), handles, 20,
     "expected the graphics mode GR, NG or 7E, found \"RIP\""},
    {"DoorSysShort", "DOOR.SYS",
     joined(board_test::firstLines(board_test::doorSys31Lines(), 25)),
     handles, 26, "expected 30 lines or more of DOOR.SYS, found the end of the file"},
    {"DorinfoRateNoNumber", "DORINFO1.DEF", joined(with(board_test::dorinfoLines(), 5, "FAST BAUD,N,8,1")), handles,
     5, "expected the rate first, as in 2400 BAUD,N,8,1, found \"FAST BAUD,N,8,1\""},
    {"DorinfoNoFirstName", "DORINFO1.DEF", joined(with(board_test::dorinfoLines(), 7, "")), handles, 7,
     "expected the caller's first name, found an empty line"},
    {"DorinfoGraphicsNoNumber", "DORINFO1.DEF", joined(with(board_test::dorinfoLines(), 10, "Y")), handles, 10,
     "expected the graphics 0 (ASCII), 1 (ANSI) or 2 (AVATAR), found \"Y\""},
    {"DorinfoMinutesNoNumber", "DORINFO1.DEF", joined(with(board_test::dorinfoLines(), 12, "")), handles, 12,
     "expected the minutes left, a number, found an empty line"},
    {"UnknownKind", "caller.txt", "hello\r\nworld\r\n", handles, 1,
     "expected a DOOR32.SYS, DOOR.SYS or DORINFOn.DEF drop file (line 1 a comm type 0, 1 or 2, or a port such as "
     "COM1:; or line 4 a port), found \"hello\""},
    {"Door32UnderAnotherNameWithABadHandle", "door32-node3.txt", joined(with(board_test::door32Lines(), 2, "abc")),
     handles, 2,
     "expected the caller's socket handle (give --stdio when the board passes the caller on standard input and "
     "output), found \"abc\""},
};

INSTANTIATE_TEST_SUITE_P(Files, BoardRefusal, testing::ValuesIn(refusalCases), test_support::caseName);

TEST(BoardRefusal, TheFirstFaultyLineIsNamed) {
  const std::string bytes = joined(with(with(board_test::door32Lines(), 3, "fast"), 8, "high"));
  const board::BoardRead read = board::readBoardDropFile("DOOR32.SYS", bytes, handles);
  ASSERT_FALSE(read.ok);
  EXPECT_EQ(read.refusal.line, 3);
}

TEST(BoardRefusal, OneLineNamingTheFile) {
  EXPECT_EQ(board::refusalText("/bbs/node1/DOOR32.SYS", {.line = 3, .expected = "expected a number"}),
            "/bbs/node1/DOOR32.SYS line 3: expected a number");
  EXPECT_EQ(board::refusalText("caller.txt", {.line = 0, .expected = "expected a drop file"}),
            "caller.txt: expected a drop file");
}

// The refusal may end up on a terminal, so the escape byte that would start a colour sequence is
// shown as a question mark. The faulty line has 46 characters: the escape, "[31m", 40 nines and a
// z. Only the first 32 are quoted, 5 for "?[31m" and 27 nines, followed by three dots.
TEST(BoardRefusal, ShowsWhatTheLineHoldsPrintablyAndShort) {
  const std::string bytes = joined(with(board_test::door32Lines(), 3, "\x1b[31m" + std::string(40, '9') + "z"));
  const board::BoardRead read = board::readBoardDropFile("DOOR32.SYS", bytes, handles);
  ASSERT_FALSE(read.ok);
  EXPECT_EQ(read.refusal.expected,
            "expected the speed in bit/s, a number of 0 or more, found \"?[31m" + std::string(27, '9') + "...\"");
}

// ------------------------------------------------------------------ kinds

struct KindCase {
  const char* name;
  const char* fileName;
  // Left empty in rows where the file name alone must settle the kind.
  std::vector<std::string> lines;
  DropFileKind kind;
};

class DropFileKinds : public testing::TestWithParam<KindCase> {};

TEST_P(DropFileKinds, FromTheNameOrTheContent) {
  EXPECT_EQ(board::detectDropFileKind(GetParam().fileName, GetParam().lines), GetParam().kind);
}

// A known name wins over the content, as in the row where DOOR32.SYS holds DOOR.SYS lines. The
// name DOOR.SYS leaves the form open, so the number of lines picks it: none gives the 31-line
// form, and 51 still counts as the 52-line form. A DORINFO name may carry no digit, one or two,
// but not three. The last row shows that a first line that could be a comm type is not enough to
// make a file DOOR32.SYS.
const KindCase kindCases[] = {
    {"Door32ByName", "/bbs/node1/Door32.Sys", {}, DropFileKind::door32Sys},
    {"DoorSysShortByName", "DOOR.SYS", {}, DropFileKind::doorSys31},
    {"DoorSys52ByName", "door.sys", board_test::doorSys52Lines(), DropFileKind::doorSys52},
    {"DoorSys52MissingItsLastLine", "DOOR.SYS",
     board_test::firstLines(board_test::doorSys52Lines(), 51),
     DropFileKind::doorSys52},
    {"DorinfoWithoutNode", "DORINFO.DEF", {}, DropFileKind::dorinfoDef},
    {"DorinfoTwoDigitNode", "dorinfo12.def", {}, DropFileKind::dorinfoDef},
    {"NoDorinfoWithThreeDigits", "DORINFO123.DEF", {}, DropFileKind::unknown},
    {"NameBeforeContent", "DOOR32.SYS", board_test::doorSys31Lines(), DropFileKind::door32Sys},
    {"Door32Content", "drop", board_test::door32Lines(), DropFileKind::door32Sys},
    {"DoorSysContent", "drop", board_test::doorSys31Lines(), DropFileKind::doorSys31},
    {"DorinfoContent", "drop", board_test::dorinfoLines(), DropFileKind::dorinfoDef},
    {"NothingKnown", "drop", {"1", "2", "3"}, DropFileKind::unknown},
};

INSTANTIATE_TEST_SUITE_P(Names, DropFileKinds, testing::ValuesIn(kindCases), test_support::caseName);

}  // namespace
