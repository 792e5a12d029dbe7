// The drop file: where it is looked for, how its 20 lines become the caller record,
// and how it settles a local or a remote run.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/door_texts.h"
#include "support/scripted_line.h"
#include "platform/dos/host_files.h"
#include "platform/pc/machine.h"
#include "door_state/caller_record.h"
#include "run/drop_file.h"
#include "door_state/run_state.h"
#include "share_file/shared_text_file.h"
#include "support/door_run.h"
#include "support/named_cases.h"

namespace {

using test_support::PrintTo;

using door_test::DoorRun;
using door_test::DropFileCaller;
using door_test::dropFileLines;
using door_test::localCaller;

// Reads the drop file of the current directory as a run does, settling the run's
// mode with `localSwitch` standing for the command line's local switch.
int readDropFileAsARun(DoorRun& door, bool localSwitch) {
  // Set before the read, because readDropFile() consults it when the file is missing and may
  // change it when the file names a speed.
  runState.localMode = localSwitch;
  // The order matters: findDropFile() sets the name, assignShared() ties the file variable to that
  // name, and readDropFile() then opens it. The value returned is the exit code, 0 if nothing
  // halted the run.
  return door.runInProgram([] {
    findDropFile();
    assignShared(dropFile, runState.dropFileName);
    readDropFile();
  });
}

// ------------------------------------------------------------------ search order

struct SearchCase {
  const char* name;
  std::vector<std::string> present;
  std::string found;
};
class DropFileSearch : public testing::TestWithParam<SearchCase> {};

TEST_P(DropFileSearch, FindsTheFirstNameThatExists) {
  DoorRun door;
  // Empty files are enough, because the search goes by name and does not need any content.
  for (const std::string& file : GetParam().present) door.writeFile(file, "");
  EXPECT_EQ(door.runInProgram(findDropFile), 0);
  EXPECT_EQ(runState.dropFileName.str(), GetParam().found);
}

// With no file present the search still yields ZXDOORS.DAT, so a name in dropFileName does not
// prove that the file exists; that comes out only when it is read. A lower-case file on the host
// is found under its upper-case DOS name.
const SearchCase searchCases[] = {
    {"None", {}, "ZXDOORS.DAT"},
    {"OnlyTheLast", {"ZXFILE.DAT"}, "ZXFILE.DAT"},
    {"MainBeforeFile", {"ZXFILE.DAT", "ZXMAIN.DAT"}, "ZXMAIN.DAT"},
    {"MessBeforeFile", {"ZXFILE.DAT", "ZXMESS.DAT"}, "ZXMESS.DAT"},
    {"DoorsFirst", {"ZXFILE.DAT", "ZXMESS.DAT", "ZXMAIN.DAT", "ZXDOORS.DAT"}, "ZXDOORS.DAT"},
    {"LowerCaseHostName", {"zxmess.dat"}, "ZXMESS.DAT"},
};

INSTANTIATE_TEST_SUITE_P(Names, DropFileSearch, testing::ValuesIn(searchCases),
                         test_support::caseName);

TEST(DropFileSearch, ADirectoryEntryCounts) {
  DoorRun door;
  // The directory wins over the real file ZXFILE.DAT, which shows that the search asks whether a
  // name exists and not what kind of entry it is.
  std::filesystem::create_directory(door.directory() / "ZXMAIN.DAT");
  door.writeFile("ZXFILE.DAT", "");
  EXPECT_EQ(door.runInProgram(findDropFile), 0);
  EXPECT_EQ(runState.dropFileName.str(), "ZXMAIN.DAT");
}

// Nodes that share the door's directory: each reads the drop file of its own node
// directory, found under any of the four names, before any the door directory holds.
TEST(DropFileSearch, TheNodeDirectorysCallerBeforeTheDoorDirectorys) {
  DoorRun door;
  std::filesystem::create_directory(door.directory() / "node2");
  // The variable is set for the lifetime of this object, so it has to stay in scope until the drop
  // file has been read.
  const host_files::ScopedEnv node("QUANDREL_NODE_DIR", (door.directory() / "node2").string());
  door.writeDropFile(dropFileLines(localCaller({.name = "Door Directory"})), "ZXDOORS.DAT");
  door.writeDropFile(dropFileLines(localCaller({.name = "Node Two"})), "node2/zxdoors.dat");
  readDropFileAsARun(door, false);
  EXPECT_EQ(runState.dropFileName.str(), "ZXDOORS.DAT");
  // Both files answer to the same name and dropFileName carries no directory, so only the caller's
  // name tells which one was read.
  EXPECT_EQ(callerRecord.name.str(), "Node Two");
}

// ------------------------------------------------------------------ numbers and flags

struct NumberCase {
  const char* name;
  int line;  // 1-20
  std::string text;
  // Widening to 64 bits lets one table check fields of different sizes, signed values and flags
  // alike; a flag reads as 0 or 1.
  int64_t (*field)(const CallerRecord&);
  int64_t expected;
};
class DropFileNumbers : public testing::TestWithParam<NumberCase> {};

TEST_P(DropFileNumbers, ConvertEachLine) {
  const NumberCase& row = GetParam();
  DoorRun door;
  std::vector<std::string> lines = dropFileLines(localCaller());
  // Only one line differs from a valid local caller's file. Rows count lines from 1, the vector
  // from 0.
  lines[row.line - 1] = row.text;
  door.writeDropFile(lines);
  readDropFileAsARun(door, false);
  EXPECT_EQ(row.field(callerRecord), row.expected);
}

int64_t line1(const CallerRecord& c) { return c.line1Value; }
int64_t speed(const CallerRecord& c) { return c.callerSpeed; }
int64_t comPort(const CallerRecord& c) { return c.comPort; }
int64_t line7(const CallerRecord& c) { return c.line7Value; }
int64_t line8(const CallerRecord& c) { return c.line8Value; }
int64_t colour(const CallerRecord& c) { return c.ansiColour; }
int64_t security(const CallerRecord& c) { return c.securityLevel; }
int64_t line12(const CallerRecord& c) { return c.line12Value; }
int64_t line13(const CallerRecord& c) { return c.line13Value; }
int64_t minutes(const CallerRecord& c) { return c.timeLimitMinutes; }
int64_t line15(const CallerRecord& c) { return c.line15Value; }
int64_t line16(const CallerRecord& c) { return c.line16Value; }
int64_t atCallerSpeed(const CallerRecord& c) { return c.openAtCallerSpeed; }
int64_t portSpeed(const CallerRecord& c) { return c.portSpeed; }

const NumberCase numberCases[] = {
    {"Line1Negative", 1, "-1", line1, -1},
    {"Line1TrimmedSpaces", 1, "  7  ", line1, 7},
    {"Line1Low16Bits", 1, "70000", line1, 4464},
    {"Line1NotANumber", 1, "abc", line1, 0},
    {"SpeedZero", 5, "0", speed, 0},
    {"SpeedTextIsZero", 5, "2400 BPS", speed, 0},
    {"SpeedTabIsZero", 5, "\t14400", speed, 0},
    {"ComPort2", 6, "2", comPort, 2},
    {"ComPortLow8Bits", 6, "257", comPort, 1},
    {"ComPortHexadecimal", 6, "$3", comPort, 3},
    {"Line7", 7, "-300", line7, -300},
    {"Line8All32Bits", 8, "2000000000", line8, 2000000000},
    {"ColourTrue", 10, "TRUE", colour, 1},
    {"ColourTrueAfterASpace", 10, " TRUE", colour, 1},
    {"ColourTrueX", 10, "TRUEX", colour, 1},
    {"ColourLowerCase", 10, "true", colour, 0},
    {"ColourYes", 10, "YES", colour, 0},
    {"ColourFalse", 10, "FALSE", colour, 0},
    {"ColourTrueBeyondFiveCharacters", 10, "  TRUE", colour, 0},
    {"SecurityLow16BitsNegative", 11, "40000", security, -25536},
    {"Security", 11, "100", security, 100},
    {"Line12", 12, "12", line12, 12},
    {"Line13", 13, "-13", line13, -13},
    {"Minutes", 14, "45", minutes, 45},
    {"MinutesHexadecimal", 14, "$1E", minutes, 30},
    {"Line15", 15, "-70000", line15, -70000},
    {"Line16", 16, "$FFFFFFFF", line16, -1},
    {"OpenAtCallerSpeedTrue", 19, "TRUE", atCallerSpeed, 1},
    {"OpenAtCallerSpeedFalse", 19, "FALSE", atCallerSpeed, 0},
    {"PortSpeed", 20, " 19200 ", portSpeed, 19200},
};

INSTANTIATE_TEST_SUITE_P(Lines, DropFileNumbers, testing::ValuesIn(numberCases),
                         test_support::caseName);

// ------------------------------------------------------------------ texts

TEST(DropFileTexts, AreKeptAsWrittenAndCutToTheirFields) {
  DoorRun door;
  std::vector<std::string> lines = dropFileLines(localCaller());
  // Texts keep their outer spaces, unlike the numbers, which are trimmed before conversion.
  lines[1] = "  Jane  Caller ";
  // Twenty characters go in and the field keeps 14; the 40 of the next line are cut to 30.
  lines[2] = "ABCDEFGHIJKLMNOPQRST";
  lines[3] = std::string(40, 'x');
  lines[8] = "secret words";
  door.writeDropFile(lines);
  readDropFileAsARun(door, false);
  EXPECT_EQ(callerRecord.name.str(), "  Jane  Caller ");
  EXPECT_EQ(callerRecord.line3Text.str(), "ABCDEFGHIJKLMN");
  EXPECT_EQ(callerRecord.line4Text.str(), std::string(30, 'x'));
  EXPECT_EQ(callerRecord.line9Text.str(), "secret words");
  EXPECT_EQ(callerRecord.comPort, 1) << "the cut lines did not shift the lines after them";
}

TEST(DropFileTexts, LongNameIsCutAndTheNextLineStillRead) {
  DoorRun door;
  std::vector<std::string> lines = dropFileLines(localCaller());
  lines[1] = std::string(250, 'n') + std::string(50, 'm');
  lines[2] = "LINE THREE";
  door.writeDropFile(lines);
  readDropFileAsARun(door, false);
  EXPECT_EQ(callerRecord.name.str(), std::string(250, 'n') + std::string(5, 'm'));
  EXPECT_EQ(callerRecord.line3Text.str(), "LINE THREE");
  // A line further down is checked as well, to show that the file is still in step after the long
  // name.
  EXPECT_EQ(callerRecord.securityLevel, 10);
}

// ------------------------------------------------------------------ local or remote

TEST(DropFileMode, LineFeedOnlyFileIsOneLongLineAndLocal) {
  DoorRun door;
  std::string bytes;
  for (const std::string& line : dropFileLines(DropFileCaller{})) bytes += line + "\n";
  door.writeFile("ZXDOORS.DAT", bytes);
  readDropFileAsARun(door, false);
  EXPECT_EQ(callerRecord.line1Value, 0);
  EXPECT_TRUE(callerRecord.name.empty());
  EXPECT_EQ(callerRecord.callerSpeed, 0);
  EXPECT_EQ(callerRecord.securityLevel, 0);
  EXPECT_TRUE(runState.localMode);
  EXPECT_FALSE(runState.remoteCaller);
}

TEST(DropFileMode, ShortFileReadsTheMissingLinesAsEmpty) {
  DoorRun door;
  door.writeDropFile({"1", "Short File", "CITY", "PHONE"});
  readDropFileAsARun(door, false);
  EXPECT_EQ(callerRecord.name.str(), "Short File");
  EXPECT_EQ(callerRecord.callerSpeed, 0);
  EXPECT_EQ(callerRecord.comPort, 0);
  EXPECT_EQ(callerRecord.timeLimitMinutes, 0);
  EXPECT_FALSE(callerRecord.ansiColour);
  EXPECT_TRUE(runState.localMode);
}

TEST(DropFileMode, SpeedZeroIsLocalWithoutTheSwitch) {
  DoorRun door;
  door.writeDropFile(dropFileLines(localCaller()));
  EXPECT_EQ(readDropFileAsARun(door, false), 0);
  EXPECT_TRUE(runState.localMode);
  EXPECT_FALSE(runState.remoteCaller);
}

TEST(DropFileMode, ASpeedIsRemoteEvenWithTheSwitch) {
  DoorRun door;
  DropFileCaller caller;
  caller.speed = " 14400 ";
  door.writeDropFile(dropFileLines(caller));
  // The switch is on, yet a file that names a speed overrules it: localMode is cleared and the
  // caller counts as remote.
  EXPECT_EQ(readDropFileAsARun(door, true), 0);
  EXPECT_EQ(callerRecord.callerSpeed, 14400);
  EXPECT_FALSE(runState.localMode);
  EXPECT_TRUE(runState.remoteCaller);
}

TEST(DropFileMode, MissingWithTheSwitchGivesTheLocalDefaults) {
  DoorRun door;
  EXPECT_EQ(readDropFileAsARun(door, true), 0);
  EXPECT_EQ(callerRecord.name.str(), "Local Usage");
  EXPECT_EQ(callerRecord.securityLevel, 10);
  EXPECT_EQ(callerRecord.timeLimitMinutes, 20);
  // The defaults carry a speed although the run is local. In this case the mode comes from the
  // switch, so a speed other than 0 must not be taken as the sign of a remote caller; remoteCaller
  // is.
  EXPECT_EQ(callerRecord.callerSpeed, 2400);
  EXPECT_EQ(callerRecord.comPort, 1);
  EXPECT_TRUE(runState.localMode);
  EXPECT_FALSE(runState.remoteCaller);
  EXPECT_TRUE(door.dosOutput().empty());
}

TEST(DropFileMode, MissingWithoutTheSwitchHaltsWithTheUsage) {
  DoorRun door;
  // The halt message prints this text as its last row, so it has to be set before the run.
  runState.usageText = "ZXQUANDR /L /P C:\\ZX\\DISPLAY\\DORBUL1";
  EXPECT_EQ(readDropFileAsARun(door, false), 1);
  // Each length is that of the expected text, so a changed message needs its number changed too;
  // whatever follows in the screen row is ignored.
  EXPECT_EQ(door.row(1).substr(0, 22), door_texts::dropFileNotFound);
  EXPECT_EQ(door.row(2).substr(0, 10), door_texts::halting);
  EXPECT_EQ(door.row(3).substr(0, 12), "Local Usage:");
  EXPECT_EQ(door.row(4).substr(0, 36), "ZXQUANDR /L /P C:\\ZX\\DISPLAY\\DORBUL1");
  EXPECT_FALSE(runState.remoteCaller);
}

TEST(DropFileMode, MissingMessageNamesZxdoorsWhicheverNameWasSearched) {
  DoorRun door;
  // The search is left out on purpose. It would put ZXDOORS.DAT here when nothing is found, and
  // the test could not tell a fixed message from one built with the name.
  runState.dropFileName = "ZXFILE.DAT";
  runState.localMode = false;
  EXPECT_EQ(door.runInProgram([] {
    assignShared(dropFile, runState.dropFileName);
    readDropFile();
  }),
            1);
  EXPECT_EQ(door.row(1).substr(0, 22), door_texts::dropFileNotFound);
}

TEST(DropFileMode, ReadErrorInsideTheFileEndsWithItsNumber) {
  DoorRun door;
  // A file that opens but cannot be read: the first bytes of this process's memory.
  std::filesystem::create_symlink("/proc/self/mem", door.directory() / "ZXDOORS.DAT");
  // The local switch is on so that an error mistaken for a missing file would show: the run would
  // then end with 0 and the local defaults. Instead 30 is both the exit code and the number in the
  // message.
  EXPECT_EQ(readDropFileAsARun(door, true), 30);
  EXPECT_TRUE(door_test::contains(door.screenText(), door_texts::fatalError(30)));
  EXPECT_NE(callerRecord.name.str(), "Local Usage") << "a file that opened is no missing file";
  EXPECT_FALSE(runState.remoteCaller);
}

// ------------------------------------------------------------------ the port opened

struct PortOpenCase {
  const char* name;
  std::string comPortLine;        // line 6
  std::string callerSpeedLine;    // line 5
  std::string atCallerSpeedLine;  // line 19
  std::string portSpeedLine;      // line 20
  // Must be 1 or 2, since it picks one of the two scripted lines by index.
  int com;
  uint32_t bitsPerSecond;
};
class DropFilePort : public testing::TestWithParam<PortOpenCase> {};

TEST_P(DropFilePort, OpensTheNamedPortAtTheChosenSpeed) {
  const PortOpenCase& row = GetParam();
  DoorRun door;
  std::array<std::shared_ptr<lines::ScriptedLine>, 2> lines;
  for (int com = 1; com <= 2; ++com) {
    lines[com - 1] = std::make_shared<lines::ScriptedLine>();
    // Both ports get a line before the file is read, because reading a remote caller's file opens
    // the port. A wrongly chosen port would then show up in the other line's count.
    pc::attachLine(com, lines[com - 1]);
  }
  DropFileCaller caller;
  caller.comPort = row.comPortLine;
  caller.speed = row.callerSpeedLine;
  caller.openAtCallerSpeed = row.atCallerSpeedLine;
  caller.portSpeed = row.portSpeedLine;
  door.writeDropFile(dropFileLines(caller));
  EXPECT_EQ(readDropFileAsARun(door, false), 0);
  EXPECT_TRUE(runState.remoteCaller);
  EXPECT_EQ(lines[row.com - 1]->frameFormat().bitsPerSecond, row.bitsPerSecond);
  // 2 - com is the index of the other port: 1 for COM1 and 0 for COM2.
  EXPECT_EQ(lines[2 - row.com]->frameFormatChanges(), 0) << "the other port is left alone";
  EXPECT_TRUE(door_test::contains(door.screenText(), "UART detected."));
}

const PortOpenCase portOpenCases[] = {
    {"Line19TrueOpensAtTheCallersSpeed", "1", "9600", "TRUE", "19200", 1, 9600},
    {"Line19FalseOpensAtThePortSpeed", "1", "9600", "FALSE", "19200", 1, 19200},
    {"Line6NamesCom2", "2", "2400", "TRUE", "19200", 2, 2400},
    {"Com2AtThePortSpeed", "2", "9600", "FALSE", "19200", 2, 19200},
};

INSTANTIATE_TEST_SUITE_P(Lines, DropFilePort, testing::ValuesIn(portOpenCases),
                         test_support::caseName);

// ------------------------------------------------------------------ helpers

struct PortSpeedCase {
  const char* name;
  bool openAtCallerSpeed;
  int32_t callerSpeed;
  int32_t portSpeed;
  // Sixteen bits without a sign, so 57600 fits although it is above 32767.
  uint16_t expected;
};
class PortSpeed : public testing::TestWithParam<PortSpeedCase> {};

TEST_P(PortSpeed, TakesTheChosenSpeedInSixteenBits) {
  const PortSpeedCase& row = GetParam();
  // The record is global and may still hold the caller of an earlier test.
  callerRecord = CallerRecord{};
  callerRecord.openAtCallerSpeed = row.openAtCallerSpeed;
  callerRecord.callerSpeed = row.callerSpeed;
  callerRecord.portSpeed = row.portSpeed;
  EXPECT_EQ(portSpeedToUse(), row.expected);
}

// The last row keeps only the low 16 bits: 115200 - 65536 = 49664.
const PortSpeedCase portSpeedCases[] = {
    {"CallerSpeed", true, 9600, 19200, 9600},
    {"PortSpeed", false, 9600, 19200, 19200},
    {"HighSpeedPassesUnchanged", false, 9600, 57600, 57600},
    {"AboveSixteenBitsIsCut", true, 115200, 2400, 49664},
};

INSTANTIATE_TEST_SUITE_P(Choices, PortSpeed, testing::ValuesIn(portSpeedCases),
                         test_support::caseName);

struct TrimCase {
  const char* name;
  std::string text;
  std::string trimmed;
};
class TrimSpaces : public testing::TestWithParam<TrimCase> {};

TEST_P(TrimSpaces, RemovesOnlyOuterSpaces) {
  EXPECT_EQ(trimSpaces(CountedString(GetParam().text)).str(), GetParam().trimmed);
}

// Only the space character is trimmed. This is why a speed line that starts with a tab reads as 0
// in the table of numbers above.
const TrimCase trimCases[] = {
    {"Empty", "", ""},
    {"SpacesOnly", "    ", ""},
    {"BothEnds", "  a b  ", "a b"},
    {"TabsStay", "\t a \t", "\t a \t"},
    {"InnerSpacesStay", "a  b", "a  b"},
};

INSTANTIATE_TEST_SUITE_P(Texts, TrimSpaces, testing::ValuesIn(trimCases),
                         test_support::caseName);

// The whole text must be a number and nothing is trimmed here, so "12 " gives 0; the drop file's
// lines have their spaces removed first. The result cannot tell a written 0 from unreadable text,
// and a garbled speed line therefore means a local run.
TEST(NumberOrZero, GivesZeroWhenTheTextIsNoNumber) {
  EXPECT_EQ(numberOrZero("1234"), 1234);
  EXPECT_EQ(numberOrZero("$FF"), 255);
  EXPECT_EQ(numberOrZero("12 "), 0);
  EXPECT_EQ(numberOrZero(""), 0);
}

}  // namespace
