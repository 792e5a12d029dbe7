// `cmake --install` to a temporary prefix: the programs, their manual pages and the
// bundled questions land where GNUInstallDirs puts them, every program answers
// --help and --version, the installed door plays a local game from the installed
// questions, the installed quandrel-run finds the installed door, and man shows
// each installed page.
#include <gtest/gtest.h>

#include <filesystem>

#include "installed_tree.h"
#include "run_bridge.h"
#include "support/named_cases.h"
#include "support/program_run.h"
#include "support/temp_dir.h"
#include "support/timed_reads.h"

namespace {

using bridge_test::Process;
using bridge_test::RunSetup;
using test_support::PrintTo;
namespace fs = std::filesystem;

// Gives the tests below one shared installed tree. The first call of installedTree() runs `cmake
// --install`; later calls in the same program return that same tree, so tests read from the prefix
// and play in directories of their own.
class Installed : public testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so after a failed install each test
  // reports the install log instead of a missing file.
  void SetUp() override {
    ASSERT_TRUE(install_test::installedTree().ok) << "cmake --install failed:\n" << install_test::installedTree().log;
  }
  static fs::path prefix() { return install_test::installedTree().prefix; }
  static std::string program(const std::string& name) { return install_test::installedTree().program(name); }
};

struct FileCase {
  const char* name;
  const char* path;  // below the prefix
};

class InstalledFile : public Installed, public testing::WithParamInterface<FileCase> {};

TEST_P(InstalledFile, IsInItsPlace) {
  const fs::path file = prefix() / GetParam().path;
  // This has to stop the test: the file_size overload used next throws when the file does not
  // exist.
  ASSERT_TRUE(fs::is_regular_file(file)) << file;
  EXPECT_GT(fs::file_size(file), 0u);
}

// The paths stay relative, because an absolute path on the right of `/` would replace the prefix
// and the test would look at the system's own files.
const FileCase fileCases[] = {
    {"Door", "bin/quandrel"},
    {"Bridge", "bin/quandrel-run"},
    {"QuestionTool", "bin/quandrel-questions"},
    {"DoorPage", "share/man/man1/quandrel.1"},
    {"BridgePage", "share/man/man1/quandrel-run.1"},
    {"QuestionToolPage", "share/man/man1/quandrel-questions.1"},
    {"QuestionRecords", "share/quandrel/ZXQUANDR.DAT"},
    {"QuestionText", "share/quandrel/questions.txt"},
    {"Guide", "share/doc/quandrel/sysop.md"},
    {"SystemdSocket", "share/doc/quandrel/systemd/quandrel.socket"},
    {"SystemdService", "share/doc/quandrel/systemd/quandrel@.service"},
    {"InetdLine", "share/doc/quandrel/inetd/quandrel.conf"},
    {"WebSocketSystemdSocket", "share/doc/quandrel/systemd/quandrel-web.socket"},
    {"WebSocketSystemdService", "share/doc/quandrel/systemd/quandrel-web@.service"},
    {"WebSocketInetdLine", "share/doc/quandrel/inetd/quandrel-web.conf"},
    {"WebPage", "share/quandrel/web/index.html"},
    {"WebPageScript", "share/quandrel/web/quandrel.js"},
    {"WebTerminal", "share/quandrel/web/xterm.js"},
    {"WebTerminalStyle", "share/quandrel/web/xterm.css"},
    {"WebTerminalLicence", "share/quandrel/web/xterm.LICENSE"},
};

INSTANTIATE_TEST_SUITE_P(Prefix, InstalledFile, testing::ValuesIn(fileCases), test_support::caseName);

struct ProgramCase {
  const char* name;
  const char* program;
  // Compared as a prefix, so a row may hold just the opening words, as the QuestionTool row does.
  const char* usage;  // how --help starts
};

class InstalledProgram : public Installed, public testing::WithParamInterface<ProgramCase> {};

TEST_P(InstalledProgram, AnswersHelpAndVersionWithZero) {
  const ProgramCase& row = GetParam();
  RunSetup help;
  help.arguments = {program(row.program), "--help"};
  Process helped(help);
  EXPECT_EQ(helped.waitForExit(), 0);
  const std::string helpText = helped.outputText();
  // rfind with position 0 can match at the very start only, so this is a starts-with test: it
  // gives 0 on a match and npos otherwise.
  EXPECT_EQ(helpText.rfind(row.usage, 0), 0u) << helpText;
  EXPECT_EQ(helped.errorText(), "");

  RunSetup version;
  version.arguments = {program(row.program), "--version"};
  Process versioned(version);
  EXPECT_EQ(versioned.waitForExit(), 0);
  // The whole output is compared, so the program name must match the row: for the Bridge row it is
  // "quandrel-run 1.0" and a line end.
  EXPECT_EQ(versioned.outputText(), std::string(row.program) + " 1.0\n");
  EXPECT_EQ(versioned.errorText(), "");
}

const ProgramCase programCases[] = {
    {"Door", "quandrel", "usage: quandrel [/L | LOCAL] [/Dn] [/P path]\n"},
    {"Bridge", "quandrel-run", "usage: quandrel-run [options] DROPFILE [door arguments]\n"},
    {"QuestionTool", "quandrel-questions", "quandrel-questions: builds, dumps and checks"},
};

INSTANTIATE_TEST_SUITE_P(Programs, InstalledProgram, testing::ValuesIn(programCases), test_support::caseName);

TEST_F(Installed, TheDoorPlaysALocalGameFromTheInstalledQuestions) {
  TempDir door;
  // The game gets a copy in a directory of its own because the door writes ZXQUANDR.TOP beside the
  // questions; the shared prefix stays as installed for the other tests.
  fs::copy_file(prefix() / "share" / "quandrel" / "ZXQUANDR.DAT", door.file("ZXQUANDR.DAT"));
  install_test::playsALocalGame(program("quandrel"), door.path());
}

// In an empty directory the installed door names where its own questions are.
TEST_F(Installed, TheDoorWithoutQuestionsNamesTheInstalledOnes) {
  TempDir door;
  test_support::Pipe errors;
  ASSERT_TRUE(errors.made());
  test_support::ProgramSetup setup;
  setup.arguments = {program("quandrel"), "/L"};
  setup.directory = door.path();
  setup.withoutQuandrelSettings = true;
  setup.environment = {{"QUANDREL_SCREEN", "none"}};
  setup.errors = errors.writeEnd();
  test_support::ProgramRun run(setup);
  // The read below ends once no write end is open. Were this process to keep its own, readToEnd
  // would not see the end even after the door had gone.
  errors.closeWriteEnd();
  // Read before the wait: a door with more to say than the pipe holds would block on writing while
  // the test waited for its exit.
  const std::string told = test_support::readToEnd(errors.readEnd());
  EXPECT_EQ(run.waitForExit(), 1);
  // The message is compared as text, so the path is brought to its normal form first. This works
  // on the spelling alone and does not resolve symbolic links.
  const std::string installed = (prefix() / "share" / "quandrel").lexically_normal().string();
  EXPECT_NE(told.find("looked in " + door.path().string() + " (the door's directory); the installed questions are in " +
                      installed + ": copy ZXQUANDR.DAT from there"),
            std::string::npos)
      << told;
}

// The installed bridge starts the door beside it, with a caller on standard I/O.
TEST_F(Installed, QuandrelRunStartsTheInstalledDoor) {
  TempDir door;
  fs::copy_file(prefix() / "share" / "quandrel" / "ZXQUANDR.DAT", door.file("ZXQUANDR.DAT"));
  bridge_test::writeFile(door.file("DOOR32.SYS"),
                         "0\r\n-1\r\n38400\r\nA Board 1.0\r\n1\r\nAnn Other\r\nAnn\r\n20\r\n30\r\n1\r\n1\r\n");
  test_support::StdioCaller caller;
  ASSERT_TRUE(caller.made());
  RunSetup setup;
  // No --door is given, so the bridge has to find the door by itself. That search is what this
  // test is about.
  setup.arguments = {program("quandrel-run"), "--stdio", "--door-dir", door.path().string(),
                     door.file("DOOR32.SYS").string()};
  setup.environment = {{"QUANDREL_SCREEN", "none"}};
  Process run(setup, caller);
  bridge_test::playAndQuit(caller.fromProgram(), caller.toProgram());
  EXPECT_EQ(run.waitForExit(), 0) << run.errorText();
}

struct PageCase {
  const char* name;
  const char* page;
  const char* nameLine;  // the NAME section's line, spaces squeezed
};

// `text` with each run of spaces and line ends as one space: man justifies its lines.
std::string squeezed(const std::string& text) {
  std::string out;
  for (const char c : text) {
    // Blanks before the first word are dropped and a run at the end stays as one space. "NAME", a
    // line end and seven spaces before "quandrel" become "NAME quandrel". Tabs are kept as they
    // are.
    const bool blank = c == ' ' || c == '\n';
    if (!blank) out += c;
    else if (!out.empty() && out.back() != ' ') out += ' ';
  }
  return out;
}

class InstalledPage : public Installed, public testing::WithParamInterface<PageCase> {};

TEST_P(InstalledPage, ShowsWithManL) {
  const PageCase& row = GetParam();
  RunSetup man;
  // The page's path is passed as $0 and not pasted into the command, so the shell does not split
  // or expand it. With exec, man takes the shell's place and its exit code is the one tested.
  man.arguments = {"/bin/sh", "-c", "exec man -l \"$0\"",
                   (prefix() / "share" / "man" / "man1" / row.page).string()};
  // With cat as the pager man does not stop for a key, and the fixed width keeps the layout
  // independent of the terminal.
  man.environment = {{"MANPAGER", "cat"}, {"PAGER", "cat"}, {"MANWIDTH", "80"}};
  Process shown(man);
  EXPECT_EQ(shown.waitForExit(), 0) << shown.errorText();
  const std::string text = squeezed(shown.outputText());
  EXPECT_NE(text.find(row.nameLine), std::string::npos) << text;
  EXPECT_NE(text.find("SYNOPSIS"), std::string::npos) << text;
  EXPECT_EQ(shown.errorText(), "");
}

// The Door row includes the NAME heading, which matches only because squeezed() joins the heading
// and the indented line below it.
const PageCase pageCases[] = {
    {"Door", "quandrel.1", "NAME quandrel - a timed multiple-choice trivia door for one bulletin board caller"},
    {"Bridge", "quandrel-run.1", "quandrel-run - start the Quandrel door for a caller"},
    {"QuestionTool", "quandrel-questions.1", "quandrel-questions - build, dump and check the question file"},
};

INSTANTIATE_TEST_SUITE_P(Pages, InstalledPage, testing::ValuesIn(pageCases), test_support::caseName);

}  // namespace
