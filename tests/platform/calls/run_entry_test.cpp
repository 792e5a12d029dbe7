// The run entry: arguments, the exit-procedure chain, the normal attribute and the
// host settings read before the program starts.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/calls/configuration.h"
#include "platform/calls/console.h"
#include "platform/platform.h"
#include "support/named_cases.h"
#include "support/test_platform.h"

namespace {

using test_support::PrintTo;

using namespace platform;

// Runs small programs through runProgram and test::run and checks their exit status, the order of
// their exit procedures and the host settings read before main. The program bodies capture
// nothing, so they report through trace and static variables, which outlive a run and are cleared
// before the next. Setting readers are first tried on environments passed in as data, then in
// whole runs with real variables changed for one test. A refused setting shows as status 2, a main
// that never ran and one line in the host's log.
std::vector<std::string> trace;

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::reset();
    trace.clear();
  }
};

TEST_F(ProgramTest, ArgumentsAreNumberedFromOneAfterTheProgramName) {
  static std::vector<std::string> seen;
  // The static list keeps its contents if the test is repeated in one process, so it is emptied
  // first.
  seen.clear();
  EXPECT_EQ(runProgram({"ZXQUANDR", "/L", "/D15"},
                       [] {
                         // The count leaves out the program name: three strings give a count of 2,
                         // and the loop reads indexes 0 to 2.
                         for (int i = 0; i <= argumentCount(); ++i) seen.push_back(argument(i));
                         seen.push_back(argument(3));  // past the last: empty
                       }),
            0);
  EXPECT_EQ(seen, (std::vector<std::string>{"ZXQUANDR", "/L", "/D15", ""}));
}

// The procedure that innerProcedure and endingProcedure put back to carry the chain on; null ends
// it. SetUp does not reset it, so a test that installs either one must set it before the program
// ends.
ExitProcedure previousOfFirst = nullptr;

void outerProcedure() { trace.push_back("outer"); }

// Putting the saved procedure back while this one runs is what makes it the next to be called.
// outerProcedure installs nothing, so the chain ends after it.
void innerProcedure() {
  trace.push_back("inner");
  setExitProcedure(previousOfFirst);
}

void installChainAndReturn() {
  setExitProcedure(outerProcedure);
  // The save has to come between the two installs. Taken after the second, it would hold
  // innerProcedure itself, which would then put itself back without end.
  previousOfFirst = exitProcedure();
  setExitProcedure(innerProcedure);
  trace.push_back("main");
}

TEST_F(ProgramTest, NormalReturnGivesZeroAndRunsTheChainNewestFirstOnceEach) {
  EXPECT_EQ(runProgram({"Q"}, installChainAndReturn), 0);
  EXPECT_EQ(trace, (std::vector<std::string>{"main", "inner", "outer"}));
  // A finished chain leaves no procedure installed for a later run.
  EXPECT_EQ(exitProcedure(), nullptr);
}

void installChainAndEnd() {
  installChainAndReturn();
  endProgram(7);
}

// endProgram is called one level below the body, and neither function continues after it: "not
// reached" stays out of the trace, while the exit procedures still run and 7 is kept as the
// status.
TEST_F(ProgramTest, EndProgramUnwindsMainAndTheChainStillRuns) {
  EXPECT_EQ(runProgram({"Q"}, [] {
              installChainAndEnd();
              trace.push_back("not reached");
            }),
            7);
  EXPECT_EQ(trace, (std::vector<std::string>{"main", "inner", "outer"}));
}

// The saved procedure is put back before endProgram, because nothing after that call runs and the
// rest of the chain would be lost.
void endingProcedure() {
  trace.push_back("ending");
  setExitProcedure(previousOfFirst);
  endProgram(42);
}

// The body ends with 1 and the exit procedure then with 42; the later code wins.
TEST_F(ProgramTest, EndProgramInsideAnExitProcedureSetsTheCodeAndTheChainGoesOn) {
  EXPECT_EQ(runProgram({"Q"},
                       [] {
                         setExitProcedure(outerProcedure);
                         previousOfFirst = exitProcedure();
                         setExitProcedure(endingProcedure);
                         endProgram(1);
                       }),
            42);
  EXPECT_EQ(trace, (std::vector<std::string>{"ending", "outer"}));
}

// The second install replaces outerProcedure without saving it, so nothing leads back to it.
TEST_F(ProgramTest, ProcedureThatDoesNotChainOnEndsTheChain) {
  EXPECT_EQ(runProgram({"Q"},
                       [] {
                         setExitProcedure(outerProcedure);
                         setExitProcedure(innerProcedure);  // previousOfFirst is null
                         // Setting this after the install is early enough, since innerProcedure
                         // reads it only when it runs, after the body has returned.
                         previousOfFirst = nullptr;
                       }),
            0);
  EXPECT_EQ(trace, (std::vector<std::string>{"inner"}));
}

// Cursor positions count from 1 and cells from 0, row first, so column 5 of row 3 is cells[2][4].
// Dropping the blink bit 0x80 from 0x9E leaves 0x1E.
TEST_F(ProgramTest, NormalAttributeIsTheCellUnderTheCursorWithoutBlink) {
  screen().cursorColumn = 5;
  screen().cursorRow = 3;
  screen().cells[2][4].attribute = 0x9E;
  EXPECT_EQ(test::run([] {}), 0);
  EXPECT_EQ(normalAttribute(), 0x1E);
}

TEST_F(ProgramTest, RunKeepsWhatTheTestScripted) {
  static std::string keys;
  keys.clear();
  test::typeKeys("ab");
  test::setTime({23, 59, 0, 0});
  EXPECT_EQ(test::run([] {
              while (keyPressed()) keys.push_back(static_cast<char>(readKey()));
              // Hour 23 gives 23 / 10 = 2, the last character of "ab2", which shows that the
              // scripted time survived the start of the run as the keys did.
              keys.push_back(static_cast<char>('0' + timeOfDay().hour / 10));
            }),
            0);
  EXPECT_EQ(keys, "ab2");
}

// Neither the status nor the chain may carry over: both rounds must give 7 and the three entries
// main, inner and outer.
TEST_F(ProgramTest, RunsAgainInTheNextRun) {
  for (int round = 0; round < 2; ++round) {
    test::reset();
    trace.clear();
    EXPECT_EQ(runProgram({"Q"}, installChainAndEnd), 7);
    EXPECT_EQ(trace.size(), 3u);
  }
}

// ---- host settings

struct SettingCase {
  const char* name;
  std::map<std::string, std::string> environment;
  std::string error;  // empty: accepted
  // This default and the two below are what a run gets with nothing set, so a case names only what
  // it changes.
  ScreenChoice screen = ScreenChoice::automatic;
  bool colourDisplay = true;
  bool ansiDriver = true;
};

class HostSetting : public ::testing::TestWithParam<SettingCase> {};

TEST_P(HostSetting, IsReadOrRejected) {
  const SettingCase& c = GetParam();
  HostConfiguration read;
  // Starting from the opposite of the expected value shows whether the call wrote the field:
  // success must overwrite it even when the variable is not set.
  read.colourDisplay = !c.colourDisplay;  // an error leaves it, success sets it
  std::string error = readHostConfiguration(
      [&](const char* name) -> const char* {
        // A missing name gives null, as getenv does.
        auto found = c.environment.find(name);
        return found == c.environment.end() ? nullptr : found->second.c_str();
      },
      read);
  EXPECT_EQ(error, c.error);
  if (c.error.empty()) {
    EXPECT_EQ(read.screen, c.screen);
    EXPECT_EQ(read.colourDisplay, c.colourDisplay);
    EXPECT_EQ(read.ansiDriver, c.ansiDriver);
  } else {
    EXPECT_EQ(read.colourDisplay, !c.colourDisplay);
  }
}

// Values are matched exactly and in lower case, though both spellings of colour are taken. One bad
// value rejects the whole set even when the others are good, and the error quotes the bad setting
// with what was expected.
INSTANTIATE_TEST_SUITE_P(
    Program, HostSetting,
    ::testing::Values(
        SettingCase{"NothingSet", {}, ""}, SettingCase{"ScreenTty", {{"QUANDREL_SCREEN", "tty"}}, "", ScreenChoice::tty},
        SettingCase{"ScreenNone", {{"QUANDREL_SCREEN", "none"}}, "", ScreenChoice::none},
        SettingCase{"EmptyIsUnset", {{"QUANDREL_SCREEN", ""}}, ""},
        SettingCase{"ScreenBad", {{"QUANDREL_SCREEN", "curses"}}, "QUANDREL_SCREEN=curses: expected tty or none"},
        SettingCase{"ScreenCaseMatters", {{"QUANDREL_SCREEN", "TTY"}}, "QUANDREL_SCREEN=TTY: expected tty or none"},
        SettingCase{"DisplayMono", {{"QUANDREL_DISPLAY", "mono"}}, "", ScreenChoice::automatic, false},
        SettingCase{"DisplayColour", {{"QUANDREL_DISPLAY", "colour"}}, ""},
        SettingCase{"DisplayColorAsTyped", {{"QUANDREL_DISPLAY", "color"}}, ""},
        SettingCase{"DisplayColorAfterMono", {{"QUANDREL_DISPLAY", "mono"}, {"QUANDREL_SCREEN", "none"}}, "",
                    ScreenChoice::none, false},
        SettingCase{"DisplayBad", {{"QUANDREL_DISPLAY", "blue"}}, "QUANDREL_DISPLAY=blue: expected colour or mono"},
        SettingCase{"AnsiOff", {{"QUANDREL_ANSI_SYS", "0"}}, "", ScreenChoice::automatic, true, false},
        SettingCase{"AnsiOn", {{"QUANDREL_ANSI_SYS", "1"}}, ""},
        SettingCase{"AnsiBad", {{"QUANDREL_ANSI_SYS", "yes"}}, "QUANDREL_ANSI_SYS=yes: expected 1 or 0"},
        SettingCase{"AllSet",
                    {{"QUANDREL_SCREEN", "none"}, {"QUANDREL_DISPLAY", "mono"}, {"QUANDREL_ANSI_SYS", "0"}},
                    "",
                    ScreenChoice::none,
                    false,
                    false},
        SettingCase{"OneBadAmongGood",
                    {{"QUANDREL_SCREEN", "none"}, {"QUANDREL_DISPLAY", "mono"}, {"QUANDREL_ANSI_SYS", "2"}},
                    "QUANDREL_ANSI_SYS=2: expected 1 or 0"}),
    test_support::caseName);

// Sets an environment variable for one test and puts the old value back.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    // The old value is copied before setenv, which may invalidate the pointer that getenv
    // returned.
    if (const char* old = getenv(name)) old_ = old;
    setenv(name, value, 1);
  }
  // A variable that did not exist is removed again, not left behind with an empty value.
  ~ScopedVariable() {
    if (old_) {
      setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  // A copy would restore the variable a second time, perhaps over a value set since.
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  std::string name_;
  // Empty when the variable was not set, which differs from set to an empty string.
  std::optional<std::string> old_;
};

TEST_F(ProgramTest, BadSettingStopsBeforeMainWithStatusTwoAndOneLine) {
  ScopedVariable display("QUANDREL_DISPLAY", "blue");
  static bool mainRan;
  mainRan = false;
  int status = test::run([] { mainRan = true; });
  EXPECT_EQ(status, 2);
  EXPECT_FALSE(mainRan);
  EXPECT_EQ(test::hostReports(), std::vector<std::string>{"quandrel: QUANDREL_DISPLAY=blue: expected colour or mono"});
}

struct NamesCase {
  const char* name;
  // Entries in the NAME=value form of a process environment; one without an equals sign is
  // possible too.
  std::vector<std::string_view> environment;
  std::string error;  // empty: accepted
};

class VariableNames : public ::testing::TestWithParam<NamesCase> {};

TEST_P(VariableNames, OnlyKnownQuandrelVariablesPass) {
  EXPECT_EQ(checkVariableNames(GetParam().environment), GetParam().error);
}

// What follows the offending entry in the error. The entry itself is quoted whole, value included.
constexpr const char* knownList =
    ": not a setting of this program; expected one of QUANDREL_COM1..QUANDREL_COM4, "
    "QUANDREL_DRIVE_A..QUANDREL_DRIVE_Z, QUANDREL_SCREEN, QUANDREL_DISPLAY, QUANDREL_ANSI_SYS, QUANDREL_NODE_DIR, "
    "QUANDREL_NODE, QUANDREL_LOG";

// The prefix with its underscore decides what is checked, so QUANDRELX=1 passes as somebody
// else's. Only names are judged here, so QUANDREL_COM4 with nothing after the equals sign is
// accepted. Port numbers end at 4 and drive letters must be capitals.
INSTANTIATE_TEST_SUITE_P(
    Program, VariableNames,
    ::testing::Values(
        NamesCase{"Nothing", {}, ""},
        NamesCase{"OthersAreNotOurs", {"HOME=/root", "QUANDRELX=1", "TERM=xterm"}, ""},
        NamesCase{"EveryKnownOne",
                  {"QUANDREL_COM1=stdio", "QUANDREL_COM4=", "QUANDREL_DRIVE_C=/", "QUANDREL_DRIVE_Z=/",
                   "QUANDREL_SCREEN=none", "QUANDREL_DISPLAY=mono", "QUANDREL_ANSI_SYS=0", "QUANDREL_NODE_DIR=/"},
                  ""},
        NamesCase{"NoneOfTheScripts", {"QUANDREL_JOBS=4"}, std::string("QUANDREL_JOBS=4") + knownList},
        NamesCase{"Misspelt", {"QUANDREL_SCREEN=none", "QUANDREL_SCRREN=none"},
                  std::string("QUANDREL_SCRREN=none") + knownList},
        NamesCase{"ComFive", {"QUANDREL_COM5=stdio"}, std::string("QUANDREL_COM5=stdio") + knownList},
        NamesCase{"DriveInLowerCase", {"QUANDREL_DRIVE_c=/"}, std::string("QUANDREL_DRIVE_c=/") + knownList},
        NamesCase{"NoValue", {"QUANDREL_COLOUR"}, std::string("QUANDREL_COLOUR") + knownList}),
    test_support::caseName);

TEST_F(ProgramTest, AnUnknownVariableStopsBeforeMainWithStatusTwo) {
  ScopedVariable typo("QUANDREL_DISPLAYS", "mono");
  static bool mainRan;
  mainRan = false;
  EXPECT_EQ(test::run([] { mainRan = true; }), 2);
  EXPECT_FALSE(mainRan);
  // An assertion that stops the test, because the next line indexes the first report.
  ASSERT_EQ(test::hostReports().size(), 1u);
  // rfind with position 0 can match only at the start, so this tests for a prefix and leaves the
  // list of names to the table above.
  EXPECT_EQ(test::hostReports()[0].rfind("quandrel: QUANDREL_DISPLAYS=mono: not a setting of this program", 0), 0u);
}

TEST_F(ProgramTest, AScreenOnATerminalThatIsNotThereIsRefused) {
  ScopedVariable screen("QUANDREL_SCREEN", "tty");
  static bool mainRan;
  mainRan = false;
  EXPECT_EQ(test::run([] { mainRan = true; }), 2);  // the test host has no terminal
  EXPECT_FALSE(mainRan);
  EXPECT_EQ(test::hostReports(),
            std::vector<std::string>{"quandrel: QUANDREL_SCREEN=tty: standard input and output are not a terminal"});
}

struct AdapterCase {
  const char* name;
  bool colour;
  int16_t adapter;
};

class Adapter : public ::testing::TestWithParam<AdapterCase> {};

TEST_P(Adapter, Detection) {
  test::reset({.colourDisplay = GetParam().colour});
  AdapterInfo info = detectGraphicsAdapter();
  EXPECT_EQ(info.adapter, GetParam().adapter);
  // Comparing the two conditions covers both cases at once: the mode is -2 exactly when the
  // adapter is.
  EXPECT_EQ(info.mode == -2, GetParam().adapter == -2);
}

INSTANTIATE_TEST_SUITE_P(Program, Adapter,
                         ::testing::Values(AdapterCase{"Colour", true, 9}, AdapterCase{"Mono", false, -2}),
                         test_support::caseName);

}  // namespace
