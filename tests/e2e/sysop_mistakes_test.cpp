// The sysop's mistakes, each made in a fresh door directory and run with the real
// door: the line it must give (the file or path and the reason), the exit code, and
// the caller's side as it was before the door told the sysop anything. Then the
// setup check (quandrel --check) on a good directory and on each mistake: it names
// the mistake, says 1 for it and 0 for the good one, and changes nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "e2e/door_node.h"
#include "support/door_run.h"
#include "support/named_cases.h"
#include "support/program_run.h"
#include "support/temp_dir.h"
#include "support/timed_reads.h"

namespace {

namespace fs = std::filesystem;
using door_test::contains;
using test_support::PrintTo;

// The user a door runs as when it may not write its directory: root writes anywhere,
// so a test run as root drops to nobody.
constexpr uid_t nobody = 65534;

// Drives the door program through a table of broken setups and compares its exit code, standard
// error and transcript with the row. For both table tests the fixture prepares a node directory,
// applies the row's change and takes write permission away last. One test then plays or watches a
// door run, the other runs the check between two directory listings. Standard error has a pipe of
// its own in both, which keeps the sysop's lines apart from the caller's bytes. The SetupCheck
// tests at the end use the same check runner on directories they fill themselves.
struct Mistake {
  const char* name;
  // May be null: the directory then stays as prepared, and the mistake lies in the arguments, the
  // settings or the permissions.
  std::function<void(const fs::path&)> make;  // in a directory with the questions and a drop file
  std::vector<std::string> arguments;
  std::map<std::string, std::string> settings;
  bool unwritableDirectory = false;
  // Expected from a door run only. The check gives 1 for any row, so SpaceBeforeAnOption ends with
  // 2 here and with 1 there.
  int exitCode;
  // Parts of the lines on standard error; "DIR" stands for the door's directory.
  std::vector<std::string> told;
  bool callerPlays;  // the caller plays as before; else the run ends before the caller sees a byte
  bool colourAsked;  // as before, no list and no colour question without a readable top ten
  // One fragment is enough here, without the "quandrel: warning: " in front, because the check
  // words its lines differently from a run.
  std::string checkNames;  // what quandrel --check names for it; "DIR" as above
};

// Replaces each "DIR" by the real path and goes on searching behind the inserted text. With
// /tmp/a, "DIR/X (DIR)" becomes "/tmp/a/X (/tmp/a)". Without the step past the insertion, a
// temporary path that itself contains "DIR" would be expanded again without end.
std::string inDirectory(std::string text, const fs::path& directory) {
  for (std::size_t at = text.find("DIR"); at != std::string::npos; at = text.find("DIR", at)) {
    text.replace(at, 3, directory.string());
    at += directory.string().size();
  }
  return text;
}

// Replaces the file whole. The stream is a temporary, so it is flushed and closed at the end of
// the statement, and the bytes are on disk before a door starts.
void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Bytes of no text file: no CR and no Ctrl-Z among them, so they are all line 1.
std::string randomBytes() {
  std::string bytes;
  // A fixed nonzero seed gives the same 200 bytes on every run, so a failure can be repeated. Zero
  // would not do: the shifts and exclusive ors would keep it at zero.
  uint32_t state = 2463534242u;
  for (int i = 0; i < 200; ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    char byte = static_cast<char>(state & 0xFF);
    if (byte == '\r' || byte == 26 || (byte >= '0' && byte <= '9')) byte = 'x';
    bytes.push_back(byte);
  }
  return bytes;
}

std::string dropFileWithSpeed(const std::string& speed) {
  door_test::DropFileCaller caller;
  caller.speed = speed;
  std::string text;
  for (const std::string& line : door_test::dropFileLines(caller)) text += line + "\r\n";
  return text;
}

// The door's directory made unwritable for the door's user (see `nobody`).
void makeUnwritable(const fs::path& directory) {
  // Without further options fs::permissions replaces the whole mode, here with 0555: everybody may
  // still enter the directory and read its files, but no new file can be made in it. Files already
  // there keep their own modes.
  fs::permissions(directory, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                 fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
}

// Whether nobody can reach and run the door where the build put it: a tree under a
// private home (0700) keeps them out, and the rows that need them are skipped.
bool nobodyCanRunTheDoor() {
  // Goes from the program file up through its parent directories and wants the execute bit for
  // others on each: on the file it allows running, on a directory passing through. One directory
  // with mode 0700 is enough for false. The walk stops below the root directory, which is not
  // looked at.
  const fs::path door = test_support::buildDirectory() / "quandrel";
  for (fs::path path = door; !path.empty() && path != path.root_path(); path = path.parent_path()) {
    struct stat facts {};
    if (stat(path.c_str(), &facts) != 0 || (facts.st_mode & S_IXOTH) == 0) return false;
  }
  return true;
}

// Returns a hook to run before the door program is started, or null where no change of user is
// needed: a test not run as root is already bound by the directory's mode.
std::function<void()> asTheDoorsUser(bool unwritable) {
  if (!unwritable || geteuid() != 0) return nullptr;
  return [] {
    // The group has to change first, since after setuid the process no longer has the right to
    // change it. On failure the child ends with 125, a code no row expects, so the test fails
    // instead of running the door as root.
    if (setgid(nobody) != 0 || setuid(nobody) != 0) _exit(125);
  };
}

// Must stay above the table: objects of one source file are initialised in the order of their
// definitions, and a row builds its text from this string.
const std::string ownDirectory = "the door's directory";

// Values follow the field order of Mistake. The rows fall into two kinds: with exit code 0 the
// door only warns and the caller plays, with 1 or 2 it stops before the first byte. Where the text
// between two quotes cannot be foretold, as with the random bytes, the expected line is split into
// the part before it and the part after it.
const Mistake mistakes[] = {
    {"DoorDirectoryNotWritable", nullptr, {}, {}, true, 0,
     {"quandrel: warning: DIR/ZXQUANDR.TOP: cannot be written (its directory DIR takes no new file: Permission "
      "denied): the top ten cannot be kept; give the door's user write access"},
     true, false, "DIR/ZXQUANDR.TOP: cannot be written"},
    {"BulletinPathMissing", nullptr, {"/P", "C:\\NOWHERE\\BULL"}, {}, false, 0,
     {"quandrel: warning: C:\\NOWHERE\\BULL.BBS: cannot be written (a directory on its path is missing): the top "
      "ten cannot be kept; the directory does not exist (check /P's path and QUANDREL_DRIVE_C)"},
     true, false, "C:\\NOWHERE\\BULL.BBS: cannot be written"},
    {"QuestionFileMissing", [](const fs::path& d) { fs::remove(d / "ZXQUANDR.DAT"); }, {}, {}, false, 1,
     {"quandrel: Quandrel data file not found!\n",
      "quandrel: error: ZXQUANDR.DAT: the question file cannot be used (not found); looked in DIR (" + ownDirectory +
          "); the installed questions are in /"},
     false, false, "ZXQUANDR.DAT: the question file cannot be used (not found)"},
    {"RandomBytesInTheDropFile", [](const fs::path& d) { writeFile(d / "ZXDOORS.DAT", randomBytes()); }, {}, {},
     false, 2,
     {"quandrel: warning: DIR/ZXDOORS.DAT line 1: \"", "\" is no number: 0: the status line is shown\n",
      "quandrel: warning: DIR/ZXDOORS.DAT line 5: \"\" is no number: speed 0: a local caller\n",
      "quandrel: error: a local game that nobody can play"},
     false, false, "DIR/ZXDOORS.DAT line 5: \"\" is no number"},
    {"SpeedLineWithItsUnit", [](const fs::path& d) { writeFile(d / "ZXDOORS.DAT", dropFileWithSpeed("2400 BPS")); },
     {}, {}, false, 2,
     {"quandrel: warning: DIR/ZXDOORS.DAT line 5: \"2400 BPS\" is no number: speed 0: a local caller\n",
      "quandrel: error: a local game that nobody can play"},
     false, false, "DIR/ZXDOORS.DAT line 5: \"2400 BPS\" is no number"},
    {"StaleDropFileBesideTheLocalSwitch", nullptr, {"/L"}, {}, false, 0,
     {"quandrel: warning: DIR/ZXDOORS.DAT: a drop file, found and used although the local switch was given"}, true,
     true, "DIR/ZXDOORS.DAT: a drop file, found and used although the local switch was given"},
    {"SpaceBeforeAnOption", nullptr, {}, {{"QUANDREL_COM1", "tcp-listen:127.0.0.1:2323, telnet"}}, false, 2,
     {"quandrel: QUANDREL_COM1=tcp-listen:127.0.0.1:2323, telnet: \" telnet\": expected a comma-separated list"},
     false, false, "\" telnet\": expected"},
    {"NoSuchUart", nullptr, {}, {{"QUANDREL_COM1", "stdio,uart=16551"}}, false, 2,
     {"quandrel: QUANDREL_COM1=stdio,uart=16551: \"uart=16551\": 16551 is no UART type; expected uart=8250, "
      "uart=16450, uart=16550, uart=16550a or uart=none\n"},
     false, false, "16551 is no UART type"},
};

class SysopMistake : public ::testing::TestWithParam<Mistake> {
 protected:
  TempDir directory;

  void SetUp() override {
    // Comes before any preparation. A skip in SetUp also keeps the test body from running, so no
    // door is started that nobody could not execute.
    if (GetParam().unwritableDirectory && geteuid() == 0 && !nobodyCanRunTheDoor()) {
      GTEST_SKIP() << "run as root, and the door's build is out of nobody's reach";
    }
    door_node::prepareNode(directory.path(), "Jane Caller");
    // The order matters: the row's change works on the prepared files, and write permission goes
    // last because the two steps before it still write to the directory.
    if (GetParam().make) GetParam().make(directory.path());
    if (GetParam().unwritableDirectory) makeUnwritable(directory.path());
  }
};

TEST_P(SysopMistake, TellsTheSysopWhatWhereAndWhyWhileTheCallerSeesWhatTheyDid) {
  const Mistake& m = GetParam();
  test_support::Pipe errors;
  ASSERT_TRUE(errors.made());
  door_node::Options options;
  options.arguments = m.arguments;
  options.environment.assign(m.settings.begin(), m.settings.end());
  options.beforeExec = asTheDoorsUser(m.unwritableDirectory);
  options.errors = errors.writeEnd();
  door_node::DoorProcess door(directory.path(), options);
  // The test's own copy of the write end has to go once the door has its copy, or reading the pipe
  // would find no end of file after the door has ended.
  errors.closeWriteEnd();
  ASSERT_TRUE(door.started());
  if (m.callerPlays) {
    // The two zeros ask for no answers before the quit, so the row only shows that the door gets
    // as far as a prompt and takes a key.
    ASSERT_TRUE(door_node::playAnswers(door, 0, 0, m.colourAsked)) << door.transcript();
    door.type("q");
  }
  // The output is drained before the wait: a door blocked on writing to a caller who does not read
  // would not come to its exit.
  const std::string seen = door.readToTheEnd();
  EXPECT_EQ(door.waitForExit(), m.exitCode) << door.transcript();
  const std::string told = test_support::readToEnd(errors.readEnd());
  for (const std::string& part : m.told) {
    EXPECT_TRUE(contains(told, inDirectory(part, directory.path()))) << inDirectory(part, directory.path()) << "\nin\n" << told;
  }
  if (m.callerPlays) {
    EXPECT_TRUE(contains(door.transcript(), "Thank you for playing Quandrel!")) << door.transcript();
    // The warnings are expected in the pipe, and here their absence from the caller's side is
    // checked, so a line written to both would fail.
    EXPECT_FALSE(contains(door.transcript(), "warning")) << "the sysop's lines are not the caller's";
    EXPECT_FALSE(contains(door.transcript(), "quandrel:")) << door.transcript();
  } else {
    EXPECT_EQ(door.transcript(), "") << "the run ended before the caller saw anything";
  }
}

// Every entry of a directory tree with its size and modification time.
std::map<std::string, std::pair<std::uintmax_t, long long>> listing(const fs::path& directory) {
  std::map<std::string, std::pair<std::uintmax_t, long long>> entries;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(directory)) {
    struct stat facts {};
    // lstat describes a symbolic link itself, not its target, so a replaced link is noticed as
    // well.
    lstat(entry.path().c_str(), &facts);
    // Whole nanoseconds in one number: 2 s and 5 ns give 2,000,000,005. A rewrite with the same
    // size within one second still shows.
    entries[entry.path().string()] = {static_cast<std::uintmax_t>(facts.st_size),
                                      facts.st_mtim.tv_sec * 1'000'000'000LL + facts.st_mtim.tv_nsec};
  }
  struct stat facts {};
  lstat(directory.c_str(), &facts);
  // The directory's own time changes when a name in it is made, removed or renamed, so even a
  // trial file that was deleted again is noticed. Its size is entered as 0 and takes no part in
  // the comparison.
  entries["."] = {0, facts.st_mtim.tv_sec * 1'000'000'000LL + facts.st_mtim.tv_nsec};
  return entries;
}

struct CheckRun {
  // Stays -1 if the pipe could not be made; no test expects that value, so such a run fails.
  int exitCode = -1;
  std::string told;
};

CheckRun runCheck(const fs::path& directory, const std::vector<std::string>& arguments,
                  const std::map<std::string, std::string>& settings, bool unwritable) {
  test_support::Pipe errors;
  if (!errors.made()) return {};
  test_support::ProgramSetup setup;
  setup.arguments = {(test_support::buildDirectory() / "quandrel").string(), "--check"};
  setup.arguments.insert(setup.arguments.end(), arguments.begin(), arguments.end());
  setup.directory = directory;
  setup.withoutQuandrelSettings = true;
  setup.environment = {{"QUANDREL_COM1", "stdio"}};
  // Added behind the default line. A row that sets QUANDREL_COM1 itself, such as NoSuchUart, needs
  // the later entry to count, or the check would see plain stdio and find no mistake.
  for (const auto& setting : settings) setup.environment.push_back(setting);
  setup.errors = errors.writeEnd();
  setup.beforeExec = asTheDoorsUser(unwritable);
  test_support::ProgramRun check(setup);
  errors.closeWriteEnd();
  CheckRun run;
  // Read to the end before the wait, so that a long report cannot fill the pipe and hold up the
  // check.
  run.told = test_support::readToEnd(errors.readEnd());
  run.exitCode = check.waitForExit();
  return run;
}

TEST_P(SysopMistake, TheSetupCheckNamesItAndChangesNothing) {
  const Mistake& m = GetParam();
  // Taken after SetUp, so the mistake itself belongs to the state that has to stay.
  const auto before = listing(directory.path());
  const CheckRun check = runCheck(directory.path(), m.arguments, m.settings, m.unwritableDirectory);
  EXPECT_EQ(check.exitCode, 1) << check.told;
  EXPECT_TRUE(contains(check.told, inDirectory(m.checkNames, directory.path()))) << check.told;
  EXPECT_FALSE(contains(check.told, "check passed")) << check.told;
  EXPECT_EQ(listing(directory.path()), before) << "the check changes no file";
}

// Eight rows and two tests make sixteen cases; a new row gets both.
INSTANTIATE_TEST_SUITE_P(Table, SysopMistake, ::testing::ValuesIn(mistakes), test_support::caseName);

TEST(SetupCheck, AGoodDoorDirectoryPassesFileByFileAndStaysAsItWas) {
  TempDir directory;
  door_node::prepareNode(directory.path(), "Jane Caller");
  // The first line is a rule that cuts the drop file's 30 minutes to 15 for level 10. The second
  // is none: it must be reported and passed over without failing the check.
  writeFile(directory.file("ZXQUANDR.LMT"), "10,15\r\nnotes are passed over\r\n");
  // Taken once the limits file is in place, so only what the check does could make a difference.
  const auto before = listing(directory.path());
  const CheckRun check = runCheck(directory.path(), {}, {}, false);
  EXPECT_EQ(check.exitCode, 0) << check.told;
  const std::string dir = directory.path().string();
  for (const std::string& part : std::vector<std::string>{
           "quandrel: settings: QUANDREL_COM1=stdio: all read\n", "quandrel: " + dir + "/ZXQUANDR.DAT: 30 questions, fit to play\n",
        "quandrel: " + dir + "/ZXQUANDR.LMT: line 2: \"notes are passed over\" is no rule LEVEL,MINUTES: passed over\n",
        "quandrel: " + dir + "/ZXQUANDR.LMT: sets level 10: 15 minutes",
        "quandrel: " + dir + "/ZXQUANDR.TOP: can be written, replaced whole by a rename\n",
        "quandrel: " + dir + "/ZXQUANDR.CLR: can be written, replaced whole by a rename\n",
        "quandrel: " + dir + "/ZXQUANDR.TOP: no list yet",
        "quandrel: " + dir + "/ZXDOORS.DAT: a remote caller \"Jane Caller\", security level 10, 15 minutes (the drop "
           "file gives 30)",
        "on COM1 at 2400 bit/s", "quandrel: COM1: QUANDREL_COM1=stdio: can be opened\n",
        "quandrel: check passed: a caller can play and the top ten can be kept\n"}) {
    EXPECT_TRUE(contains(check.told, part)) << part << "\nin\n" << check.told;
  }
  EXPECT_EQ(listing(directory.path()), before) << "the check changes no file";
}

TEST(SetupCheck, ACallerOnAPortWithoutALineCannotPlay) {
  TempDir directory;
  door_node::prepareNode(directory.path(), "Jane Caller");
  const CheckRun check = runCheck(directory.path(), {}, {{"QUANDREL_COM1", ""}}, false);
  EXPECT_EQ(check.exitCode, 1) << check.told;
  EXPECT_TRUE(contains(check.told, "quandrel: COM1: no line (QUANDREL_COM1 is unset): no caller can be reached"))
      << check.told;
  EXPECT_TRUE(contains(check.told, "quandrel: check failed: no caller can play\n")) << check.told;
}

TEST(SetupCheck, AQuestionFileShorterThanARecordCannotBePlayed) {
  TempDir directory;
  door_node::prepareNode(directory.path(), "Jane Caller");
  // 100 bytes are less than one record, so the file counts as missing, with the same pointer to
  // the installed questions as in the QuestionFileMissing row.
  writeFile(directory.file("ZXQUANDR.DAT"), std::string(100, 'x'));
  const CheckRun check = runCheck(directory.path(), {}, {}, false);
  EXPECT_EQ(check.exitCode, 1) << check.told;
  EXPECT_TRUE(contains(check.told, "quandrel: " + directory.file("ZXQUANDR.DAT").string() +
                                       ": 100 bytes, not one whole record: the door refuses it as missing; the "
                                       "installed questions are in /"))
      << check.told;
}

TEST(SetupCheck, AQuestionFileWithFaultsIsNamedRecordByRecord) {
  TempDir directory;
  door_node::prepareNode(directory.path(), "Jane Caller");
  std::string records(2 * questionRecordSize, '\0');  // two records of nothing: empty texts, no key
  writeFile(directory.file("ZXQUANDR.DAT"), records);
  const CheckRun check = runCheck(directory.path(), {}, {}, false);
  EXPECT_EQ(check.exitCode, 1) << check.told;
  // Records are counted from 1. Both must be named, so the check may not stop at the first faulty
  // one, and the total follows with the same prefix.
  const std::string head = "quandrel: " + directory.file("ZXQUANDR.DAT").string() + ": ";
  EXPECT_TRUE(contains(check.told, head + "record 1: ")) << check.told;
  EXPECT_TRUE(contains(check.told, head + "record 2: ")) << check.told;
  EXPECT_TRUE(contains(check.told, head + "2 questions, with faults")) << check.told;
}

}  // namespace
