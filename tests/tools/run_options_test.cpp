// quandrel-run's command line: its options, the drop file, the door's arguments,
// and the one line for what is wrong.
#include <gtest/gtest.h>

#include "bridge/run_options.h"
#include "support/named_cases.h"

namespace {

using test_support::PrintTo;

// Checks how a list of arguments, without the program's own name, turns into the settings of
// quandrel-run. parseRunOptions fills the options it is given and returns the line that says what
// is wrong, empty when all is well. The accepted command lines go through parsed(), which expects
// that empty line and hands back the options for the test to compare. The refused ones stand in a
// table, each with the exact line it must give.
launch::RunOptions parsed(const std::vector<std::string>& arguments) {
  launch::RunOptions options;
  EXPECT_EQ(launch::parseRunOptions(arguments, options), "");
  return options;
}

// The drop file ends the runner's own options. The --stdio after it is therefore passed on to the
// door and leaves the runner's `stdio` setting off.
TEST(RunOptions, TheDropFileAndTheDoorsArguments) {
  const launch::RunOptions options = parsed({"--door-dir", "/bbs/doors/quandrel", "DOOR32.SYS", "/D15", "--stdio"});
  EXPECT_EQ(options.dropFile, "DOOR32.SYS");
  EXPECT_EQ(options.doorDirectory, "/bbs/doors/quandrel");
  EXPECT_EQ(options.doorArguments, (std::vector<std::string>{"/D15", "--stdio"}))
      << "after the file, all is the door's";
  EXPECT_FALSE(options.read.stdio);
}

// Values come both as a word of their own and after an equals sign. --serial may be repeated for
// different ports, and COM2 and com3: show that case and a final colon make no difference: the
// map's keys are just 2 and 3.
TEST(RunOptions, EveryOption) {
  const launch::RunOptions options =
      parsed({"--door=/opt/quandrel", "--node-dir", "/bbs/node2", "--stdio", "--serial", "COM2=/dev/ttyS1",
              "--serial=com3:=/dev/ttyUSB0", "--real-name", "/bbs/node2/DOOR.SYS"});
  EXPECT_EQ(options.doorProgram, "/opt/quandrel");
  EXPECT_EQ(options.nodeDirectory, "/bbs/node2");
  EXPECT_TRUE(options.read.stdio);
  EXPECT_EQ(options.read.name, board::NameChoice::realName);
  EXPECT_EQ(options.serialDevices, (std::map<int, std::string>{{2, "/dev/ttyS1"}, {3, "/dev/ttyUSB0"}}));
  EXPECT_EQ(options.dropFile, "/bbs/node2/DOOR.SYS");
}

// With no drop file to mark where the door's arguments begin, -- does it: /D20 goes to the door
// and is not taken for a drop file.
TEST(RunOptions, AGuestHasNoDropFile) {
  const launch::RunOptions options = parsed({"--ask-name", "--level", "5", "--minutes=15", "--", "/D20"});
  EXPECT_TRUE(options.askName);
  EXPECT_EQ(options.guestLevel, 5);
  EXPECT_EQ(options.guestMinutes, 15);
  EXPECT_EQ(options.dropFile, "");
  EXPECT_EQ(options.doorArguments, std::vector<std::string>{"/D20"});
}

TEST(RunOptions, AGuestsDefaultsAreTheDoorsLocalOnes) {
  const launch::RunOptions options = parsed({"--ask-name"});
  EXPECT_EQ(options.guestLevel, 10);
  EXPECT_EQ(options.guestMinutes, 20);
}

// --origin adds to a list, kept in the order given.
TEST(RunOptions, ABrowsersGuestAndThePagesLetIn) {
  const launch::RunOptions options =
      parsed({"--ask-name", "--websocket", "--origin", "https://bbs.example", "--origin=http://localhost:8080"});
  EXPECT_TRUE(options.websocket);
  EXPECT_EQ(options.origins, (std::vector<std::string>{"https://bbs.example", "http://localhost:8080"}));
  EXPECT_FALSE(parsed({"--ask-name"}).websocket) << "a telnet guest by default";
}

// These are accepted without a drop file or --ask-name, though an empty command line is refused
// for lacking both.
TEST(RunOptions, HelpAndVersionNeedNothingElse) {
  EXPECT_TRUE(parsed({"--help"}).help);
  EXPECT_TRUE(parsed({"-h"}).help);
  EXPECT_TRUE(parsed({"--version"}).version);
}

// `problem` is the whole line and not a part of it, so a change of wording in the parser needs the
// same change here.
struct BadCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string problem;
};

class RunOptionsRefused : public testing::TestWithParam<BadCase> {};

TEST_P(RunOptionsRefused, WithOneLine) {
  launch::RunOptions options;
  // The mark shows whether a refused command line still altered the drop file. In
  // LevelWithoutAGuest, for example, DOOR32.SYS is a good name and the fault lies in how the
  // options combine, yet the old value must remain.
  options.dropFile = "untouched";
  EXPECT_EQ(launch::parseRunOptions(GetParam().arguments, options), GetParam().problem);
  EXPECT_EQ(options.dropFile, "untouched");
}

// The cases run from single faults, such as a missing value, a number out of range or a malformed
// port, to options that are sound alone but not together. SerialTwice writes the port once as COM1
// and once as com1: the parser compares port numbers, not spelling. Each row should hold one fault
// only, since the parser returns a single line.
const BadCase badCases[] = {
    {"Nothing", {}, "expected a drop file (DOOR32.SYS, DOOR.SYS, DORINFOn.DEF) or --ask-name"},
    {"UnknownOption", {"--colour", "DOOR32.SYS"}, "unknown option --colour; expected one of those --help lists"},
    {"ValueMissing", {"--door-dir"}, "--door-dir: expected a value after it"},
    {"ValueEmpty", {"--node-dir=", "DOOR32.SYS"}, "--node-dir: expected a value, found an empty one"},
    {"SerialWithoutDevice", {"--serial", "COM1", "DOOR.SYS"},
     "--serial: expected COMn=DEVICE, e.g. COM1=/dev/ttyS0 (no commas), found \"COM1\""},
    {"SerialNotACom", {"--serial", "ttyS0=/dev/ttyS0", "DOOR.SYS"},
     "--serial: expected COMn=DEVICE, e.g. COM1=/dev/ttyS0 (no commas), found \"ttyS0=/dev/ttyS0\""},
    {"SerialComZero", {"--serial", "COM0=/dev/ttyS0", "DOOR.SYS"},
     "--serial: expected COMn=DEVICE, e.g. COM1=/dev/ttyS0 (no commas), found \"COM0=/dev/ttyS0\""},
    {"SerialDeviceWithComma", {"--serial", "COM1=/dev/ttyS0,telnet", "DOOR.SYS"},
     "--serial: expected COMn=DEVICE, e.g. COM1=/dev/ttyS0 (no commas), found \"COM1=/dev/ttyS0,telnet\""},
    {"SerialTwice", {"--serial", "COM1=/dev/ttyS0", "--serial", "com1=/dev/ttyS1", "DOOR.SYS"},
     "--serial: COM1 is named twice"},
    {"LevelNoNumber", {"--ask-name", "--level", "ten"},
     "--level: expected a security level from -32768 to 32767, found \"ten\""},
    {"MinutesZero", {"--ask-name", "--minutes", "0"}, "--minutes: expected minutes from 1 to 32767, found \"0\""},
    {"LevelWithoutAGuest", {"--level", "5", "DOOR32.SYS"},
     "--level and --minutes set a guest's values: expected them with --ask-name"},
    {"GuestOnStdio", {"--ask-name", "--stdio"},
     "--ask-name takes its caller from the socket on standard input: expected no --stdio or --serial"},
    {"WebSocketWithoutAGuest", {"--websocket", "DOOR32.SYS"},
     "--websocket serves a guest: expected it with --ask-name"},
    {"OriginWithoutWebSocket", {"--ask-name", "--origin", "https://bbs.example"},
     "--origin checks a browser's page: expected it with --websocket"},
    {"OriginNotAnOrigin", {"--ask-name", "--websocket", "--origin", "bbs.example"},
     "--origin: expected SCHEME://HOST[:PORT] or *, found \"bbs.example\""},
};

INSTANTIATE_TEST_SUITE_P(Arguments, RunOptionsRefused, testing::ValuesIn(badCases), test_support::caseName);

}  // namespace
