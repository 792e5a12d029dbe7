// Stored files between machines: the question file, the top ten and its two bulletins
// written by this build's programs (for another architecture, run under qemu-user) are
// read alike by the build machine's (QTEST_OTHER_BUILD_DIR), and the other way round.
// Only a cross build has these tests (scripts/test-cross).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "run_bridge.h"
#include "support/temp_dir.h"

namespace {

using bridge_test::Process;
using bridge_test::readFile;
using bridge_test::RunSetup;
using bridge_test::writeFile;
namespace fs = std::filesystem;

struct Build {
  const char* name;
  std::string directory;

  std::string questionTool() const { return directory + "/tools/quandrel-questions"; }
  std::string bridge() const { return directory + "/quandrel-run"; }
};

Build thisBuild() { return {"this machine's", tool_test::binaryDir()}; }
Build otherBuild() { return {"the build machine's", QTEST_OTHER_BUILD_DIR}; }

// Runs `arguments`; its standard output, and a failure when it does not end with 0.
std::string ran(const std::vector<std::string>& arguments) {
  RunSetup setup;
  setup.arguments = arguments;
  Process process(setup);
  EXPECT_EQ(process.waitForExit(), 0) << arguments[0] << ": " << process.errorText();
  return process.outputText();
}

// 25 questions whose first answer is the right one, with text of code page 437's
// upper half (the tool maps it from UTF-8) so that bytes above 127 are stored too.
std::string firstAnswerQuestions() {
  std::string text;
  for (int n = 1; n <= 25; ++n) {
    if (n > 1) text += "\n";
    text += "Q: Question " + std::to_string(n) + ": caf\u00e9 at 20\u00b0?\n";
    text += "1: Right \u2554\u2557\n2: Wrong\n3: Wrong too\n4: Wrong again\nKey: 1\n";
  }
  return text;
}

TEST(StoredFiles, BothQuestionToolsWriteTheSameRecordsAndReadEachOthersAlike) {
  TempDir work;
  writeFile(work.file("first.txt"), firstAnswerQuestions());
  const fs::path texts[] = {fs::path(tool_test::sourceDir()) / "data" / "questions.txt", work.file("first.txt")};
  for (const fs::path& text : texts) {
    SCOPED_TRACE(text.string());
    const fs::path mine = work.file("mine.dat");
    const fs::path theirs = work.file("theirs.dat");
    ran({thisBuild().questionTool(), "build", text.string(), mine.string()});
    ran({otherBuild().questionTool(), "build", text.string(), theirs.string()});
    ASSERT_EQ(readFile(mine), readFile(theirs)) << "the same bytes from the same text";
    const std::string myDump = ran({thisBuild().questionTool(), "dump", theirs.string()});
    EXPECT_EQ(myDump, ran({otherBuild().questionTool(), "dump", mine.string()}));
    EXPECT_EQ(myDump, ran({otherBuild().questionTool(), "dump", theirs.string()}));
    ran({thisBuild().questionTool(), "check", theirs.string()});
    ran({otherBuild().questionTool(), "check", mine.string()});
  }
}

// A caller on the bridge's standard I/O, named `alias`, answers 20 questions right
// and enters the top ten of `door`.
void winsAPlace(const Build& build, const fs::path& door, const std::string& alias) {
  SCOPED_TRACE(std::string(build.name) + " door, caller " + alias);
  writeFile(door / "DOOR32.SYS", "0\r\n-1\r\n38400\r\nA Board 1.0\r\n1\r\n" + alias + "\r\n" + alias +
                                     "\r\n20\r\n30\r\n1\r\n1\r\n");
  test_support::StdioCaller caller;
  ASSERT_TRUE(caller.made());
  RunSetup setup;
  setup.arguments = {build.bridge(), "--stdio", "--door-dir", door.string(), (door / "DOOR32.SYS").string()};
  setup.environment = {{"QUANDREL_SCREEN", "none"}};
  Process run(setup, caller);
  bridge_test::playIntoTheTopTen(caller.fromProgram(), caller.toProgram());
  EXPECT_EQ(run.waitForExit(), 0) << run.errorText();
}

// The ANSI bulletin without its colours: each line's colour is drawn at random.
std::string withoutColours(const std::string& bulletin) {
  std::string text;
  for (std::size_t at = 0; at < bulletin.size(); ++at) {
    if (bulletin[at] == '\x1B') {
      const std::size_t end = bulletin.find('m', at);
      if (end == std::string::npos) break;
      at = end;
    } else {
      text += bulletin[at];
    }
  }
  return text;
}

struct HandOverCase {
  const char* name;
  bool thisFirst;   // this build's door (and tool) writes first
  bool thisSecond;  // this build's door reads and writes second
};

// The same two games in four door directories, each pair of doors in another order:
// the second door reads the first's question file and top ten and adds its winner, so
// all four lists (and the bulletins' text, whose colours are drawn at random) come out
// the same bytes only if both machines read and write them alike.
TEST(StoredFiles, TheTopTenAndItsBulletinsPassBetweenMachinesBothWays) {
  const HandOverCase orders[] = {{"OtherThenThis", false, true},
                                 {"ThisThenOther", true, false},
                                 {"OtherOnly", false, false},
                                 {"ThisOnly", true, true}};
  TempDir work;
  writeFile(work.file("first.txt"), firstAnswerQuestions());
  std::string firstList;
  for (const HandOverCase& order : orders) {
    SCOPED_TRACE(order.name);
    const Build first = order.thisFirst ? thisBuild() : otherBuild();
    const Build second = order.thisSecond ? thisBuild() : otherBuild();
    const fs::path door = work.file(order.name);
    fs::create_directory(door);
    ran({first.questionTool(), "build", work.file("first.txt").string(), (door / "ZXQUANDR.DAT").string()});
    winsAPlace(first, door, "Ann Able");
    winsAPlace(second, door, "Bob Baker");
    const std::string list = readFile(door / "ZXQUANDR.TOP");
    const std::string bulletin = readFile(door / "ZXQUANDR.CLR");
    const std::size_t ann = list.find("100% ANN ABLE");
    const std::size_t bob = list.find("100% BOB BAKER");
    EXPECT_NE(ann, std::string::npos) << list;
    EXPECT_NE(bob, std::string::npos) << list;
    EXPECT_LT(ann, bob) << "the first winner stays first at the same score: " << list;
    EXPECT_EQ(withoutColours(bulletin), list) << "the bulletin holds the list's lines";
    if (firstList.empty()) firstList = list;
    EXPECT_EQ(list, firstList);
  }
}

}  // namespace
