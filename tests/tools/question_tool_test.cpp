// quandrel-questions run as the sysop runs it: exit status, messages, and files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tool_paths.h"
#include "support/named_cases.h"

namespace {

using test_support::PrintTo;

using tool_test::binaryDir;
using tool_test::sourceDir;

namespace fs = std::filesystem;

// Runs the built quandrel-questions program through a shell and judges it by its exit status, its
// messages and the files it leaves. The fixture gives each test a temporary directory for its
// input and output files, and run() carries every call of the tool. Several tests start from one
// sound question, and many numbers they expect follow from its text and from the 247-byte record.
// Status 0 stands for success, even with a warning, 1 for a fault in the data or the files, and 2
// for a wrong command line.
struct RunResult {
  int status = -1;
  std::string output;  // standard output and standard error together
};

std::string tool() { return binaryDir() + "/tools/quandrel-questions"; }

// `arguments` reaches the shell as it stands, so callers put single quotes round each path
// themselves. With `stdoutFile` both streams go into that file and `output` holds nothing from the
// tool; without it both come back through the pipe.
RunResult run(const std::string& arguments, const std::string& stdoutFile = "") {
  // The order counts: 2>&1 after the file sends standard error to the file too, while before it
  // standard error would still go to the pipe.
  const std::string redirect = stdoutFile.empty() ? " 2>&1" : " >'" + stdoutFile + "' 2>&1";
  RunResult result;
  FILE* pipe = popen(("'" + tool() + "' " + arguments + redirect).c_str(), "r");
  // The status stays -1, which no exit code can be, so a command that never started is not taken
  // for one that ended with 0, 1 or 2.
  if (!pipe) return result;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  // The loop has read to the end of the pipe by now; closing it earlier could stop a tool that is
  // still writing. pclose waits for the command and returns a wait status, which has to be
  // unpacked before it compares with an exit code.
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// A file that cannot be opened gives an empty text, the same as an empty file, so a comparison
// with known content fails for either.
std::string readFile(const fs::path& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void writeFile(const fs::path& name, std::string_view bytes) {
  // The stream is a temporary: it is flushed and closed at the end of this statement, so the bytes
  // are in the file before the tool starts. Old content is cut off first.
  std::ofstream(name, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// One question of 105 bytes on six lines, in the very form dump writes, so a round trip can be
// compared byte for byte. Other tests rely on its length, its line numbers and its key being the
// last character before the final newline; a change here moves their expected numbers.
constexpr std::string_view sound =
    "Q: Which chip holds the FIFO of a 16550A?\n"
    "1: The UART\n"
    "2: The PIC\n"
    "3: The CPU\n"
    "4: The DMA controller\n"
    "Key: 1\n";

class QuestionTool : public testing::Test {
 protected:
  // A failed ASSERT here skips the test's body, so a tool that was not built shows up as that and
  // not as a row of wrong statuses.
  void SetUp() override {
    ASSERT_FALSE(binaryDir().empty()) << "QTEST_BINARY_DIR is not set";
    ASSERT_TRUE(fs::exists(tool())) << tool() << " has not been built";
    // mkdtemp writes the final name over the X's, so this must be an array that can be changed and
    // not a pointer to a literal.
    char pattern[] = "/tmp/quandrel-questions-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    // TearDown runs even when SetUp failed; `dir` is still empty then, and there is nothing to
    // remove.
    if (!dir.empty()) fs::remove_all(dir);
  }
  std::string path(const char* name) const { return (dir / name).string(); }
  fs::path dir;
};

struct UsageCase {
  const char* name;
  const char* arguments;
};
class QuestionToolUsage : public QuestionTool, public testing::WithParamInterface<UsageCase> {};

// The file names in these cases do not exist in the test's setup. A tool that opened files before
// it checked its command line would report a missing file with status 1 instead of 2.
TEST_P(QuestionToolUsage, BadUsageExitsWith2AndWritesUsage) {
  const RunResult result = run(GetParam().arguments);
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.output.find("usage: quandrel-questions build IN.txt OUT.DAT"), std::string::npos)
      << result.output;
}

// The last argument makes the test names; googletest needs them unique within the suite and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Arguments, QuestionToolUsage,
                         testing::Values(UsageCase{"None", ""},
                                         UsageCase{"UnknownCommand", "make a b"},
                                         UsageCase{"BuildWithoutOutput", "build in.txt"},
                                         UsageCase{"CheckTwoFiles", "check a b"},
                                         UsageCase{"DumpTooMany", "dump a b c"},
                                         UsageCase{"CheckUnknownOption", "check --binary a"},
                                         UsageCase{"CheckOptionWithoutFile", "check --records"},
                                         UsageCase{"CheckTwoOptions", "check --text --records a"}),
                         test_support::caseName);

TEST_F(QuestionTool, BuildDumpAndCheckAgree) {
  writeFile(path("q.txt"), sound);
  EXPECT_EQ(run("build '" + path("q.txt") + "' '" + path("Q.DAT") + "'").status, 0);
  // One question is one record: two question lines of 1 + 60 bytes, four answers of 1 + 30 and one
  // byte for the key make 122 + 124 + 1 = 247.
  EXPECT_EQ(fs::file_size(path("Q.DAT")), 247u);

  const RunResult toStdout = run("dump '" + path("Q.DAT") + "'", path("stdout.txt"));
  EXPECT_EQ(toStdout.status, 0);
  // Standard error went to the same file, so equality also shows that dump printed no message
  // beside the text.
  EXPECT_EQ(readFile(path("stdout.txt")), sound);

  EXPECT_EQ(run("dump '" + path("Q.DAT") + "' '" + path("back.txt") + "'").status, 0);
  EXPECT_EQ(readFile(path("back.txt")), sound);

  const RunResult checkRecords = run("check '" + path("Q.DAT") + "'");
  EXPECT_EQ(checkRecords.status, 0);
  // The two checks differ in the form they name: without an option, Q.DAT is taken as records and
  // q.txt as question text.
  EXPECT_EQ(checkRecords.output, path("Q.DAT") + ": 1 question, record file, no faults\n");
  const RunResult checkText = run("check '" + path("q.txt") + "'");
  EXPECT_EQ(checkText.output, path("q.txt") + ": 1 question, question text, no faults\n");
}

TEST_F(QuestionTool, FaultyTextIsRefusedAndTheOldOutputStays) {
  std::string faulty(sound);
  // The new answer has 32 characters, two over the limit of 30. It stands on the fifth line of the
  // file, hence the 5 in the message.
  faulty.replace(faulty.find("The DMA controller"), 18, "The direct memory access chip xx");
  writeFile(path("q.txt"), faulty);
  writeFile(path("Q.DAT"), "old");

  const RunResult check = run("check '" + path("q.txt") + "'");
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.output, path("q.txt") + ":5: answer 4 is 32 characters; at most 30\n");

  const RunResult build = run("build '" + path("q.txt") + "' '" + path("Q.DAT") + "'");
  EXPECT_EQ(build.status, 1);
  // build refuses with the same words as check, so a sysop sees one message for one fault
  // whichever command finds it.
  EXPECT_EQ(build.output, check.output);
  EXPECT_EQ(readFile(path("Q.DAT")), "old");
  // The two entries are q.txt and Q.DAT; a third would be something build left in the directory.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2)
      << "no temporary file is left behind";
}

// A door reading the old file while the sysop builds a new one over it keeps reading
// the old one, whole: build renames its output into place, it never writes over it.
TEST_F(QuestionTool, BuildReplacesTheFileByRenameUnderAReader) {
  writeFile(path("q.txt"), sound);
  // Three records' length, 741 bytes, so that old and new differ in size as well as in content.
  const std::string old(3 * 247, 'o');
  writeFile(path("Q.DAT"), old);
  // The reader must be open before build runs: its descriptor stays with the old file, while the
  // name comes to mean the new one. If build wrote in place, the reader would find the new bytes
  // here.
  std::ifstream reader(path("Q.DAT"), std::ios::binary);
  ASSERT_EQ(run("build '" + path("q.txt") + "' '" + path("Q.DAT") + "'").status, 0);
  EXPECT_EQ(fs::file_size(path("Q.DAT")), 247u);
  const std::string seen(std::istreambuf_iterator<char>(reader), {});
  EXPECT_EQ(seen, old);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2)
      << "no temporary file is left behind";
}

TEST_F(QuestionTool, FailedWriteLeavesNothing) {
  writeFile(path("q.txt"), sound);
  // The directory `missing` does not exist, so the output cannot be created; build must not make
  // the directory either.
  const RunResult build = run("build '" + path("q.txt") + "' '" + path("missing/Q.DAT") + "'");
  EXPECT_EQ(build.status, 1);
  EXPECT_NE(build.output.find("cannot write"), std::string::npos) << build.output;
  EXPECT_FALSE(fs::exists(path("missing")));
}

TEST_F(QuestionTool, FaultyRecordFileIsNamedByRecordAndStillDumped) {
  // The blank line separates the two questions, and build makes two records of them.
  writeFile(path("q.txt"), std::string(sound) + "\n" + std::string(sound));
  ASSERT_EQ(run("build '" + path("q.txt") + "' '" + path("Q.DAT") + "'").status, 0);
  std::string bytes = readFile(path("Q.DAT"));
  // The key is the last byte of a record, at offset 246; for the second record that is 247 + 246 =
  // 493.
  bytes[247 + 246] = '7';
  writeFile(path("Q.DAT"), bytes);

  const RunResult check = run("check '" + path("Q.DAT") + "'");
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.output, path("Q.DAT") +
                              ": record 2: the key is \"7\", so no answer counts as right; "
                              "it must be 1 to 4\n");

  const RunResult dump = run("dump '" + path("Q.DAT") + "' '" + path("back.txt") + "'");
  EXPECT_EQ(dump.status, 1);
  // A fault does not keep dump from writing everything, so the sysop can mend the text. The second
  // key sits at size - 2, offset 103 of 105, just before the last newline.
  EXPECT_EQ(readFile(path("back.txt")),
            std::string(sound) + "\n" + std::string(sound).replace(sound.size() - 2, 1, "7"));
}

// The door reads ZXQUANDR.DAT as records whatever it holds, so check does too: question
// text saved under that name is no question file, and every field shows it.
TEST_F(QuestionTool, TextUnderTheDoorsNameIsCheckedAsRecords) {
  const std::string text =
      std::string(sound) + "\n" + std::string(sound) + "\n" + std::string(sound);
  // Three texts of 105 bytes and two newlines between them make 317, and 317 - 247 = 70. The
  // length bytes expected below hold only for this exact text.
  ASSERT_EQ(text.size(), 317u) << "one whole record and 70 bytes";
  writeFile(path("ZXQUANDR.DAT"), text);
  const std::string name = path("ZXQUANDR.DAT");

  const RunResult check = run("check '" + name + "'");
  EXPECT_EQ(check.status, 1);
  using testing::HasSubstr;
  // The general message has to come first: it explains the field faults that follow from reading
  // text as records.
  EXPECT_THAT(check.output,
              testing::StartsWith(name + ": starts with \"Q: \" as question text does; "
                                         "the door reads only records (quandrel-questions "
                                         "build makes them)\n"));
  // Each field's length byte is a character of the text: 'Q', 'P', 'l', 'e', ' ', 'W'.
  EXPECT_THAT(check.output,
              HasSubstr(name + ": record 1: question line 1 has length byte 81; at most 60\n"));
  EXPECT_THAT(check.output,
              HasSubstr(name + ": record 1: question line 2 has length byte 80; at most 60\n"));
  // Answer 1 starts at offset 122. The second copy begins at 106, so this is its character 16, the
  // l of "holds", code 108.
  EXPECT_THAT(check.output,
              HasSubstr(name + ": record 1: answer 1 has length byte 108; at most 30\n"));
  // Answer 4 starts at 122 + 3 * 31 = 215, the W of "Which" in the third copy, which begins at
  // 212.
  EXPECT_THAT(check.output,
              HasSubstr(name + ": record 1: answer 4 has length byte 87; at most 30\n"));
  EXPECT_THAT(check.output,
              testing::EndsWith(name + ": warning: size 317 is not a whole number of "
                                       "247-byte records; the door never reads the last 70 "
                                       "bytes\n"));
  EXPECT_THAT(check.output, testing::Not(HasSubstr("no faults")));
}

// A record file under another name is checked as text and told apart at once.
TEST_F(QuestionTool, RecordsUnderAnotherNameAreNamedAsSuch) {
  writeFile(path("q.txt"), sound);
  ASSERT_EQ(run("build '" + path("q.txt") + "' '" + path("questions.bin") + "'").status, 0);
  const RunResult check = run("check '" + path("questions.bin") + "'");
  EXPECT_EQ(check.status, 1);
  EXPECT_THAT(check.output,
              testing::StartsWith(path("questions.bin") +
                                  ": holds zero bytes as a record file does, never question text "
                                  "(check a record file with --records)\n"));
}

// --records and --text override the name, in either direction.
TEST_F(QuestionTool, OptionChoosesTheForm) {
  writeFile(path("q.txt"), sound);
  ASSERT_EQ(run("build '" + path("q.txt") + "' '" + path("records.txt") + "'").status, 0);
  writeFile(path("TEXT.DAT"), sound);

  // Without the option, the .txt name would have this file checked as text, and TEXT.DAT below
  // would be checked as records.
  const RunResult records = run("check --records '" + path("records.txt") + "'");
  EXPECT_EQ(records.status, 0);
  EXPECT_EQ(records.output, path("records.txt") + ": 1 question, record file, no faults\n");
  const RunResult text = run("check --text '" + path("TEXT.DAT") + "'");
  EXPECT_EQ(text.status, 0);
  EXPECT_EQ(text.output, path("TEXT.DAT") + ": 1 question, question text, no faults\n");
}

// Bytes after the last whole record are never read: the door plays every whole record,
// so they are a warning, and check, dump and the status say so.
TEST_F(QuestionTool, TrailingBytesAreAWarning) {
  writeFile(path("q.txt"), sound);
  ASSERT_EQ(run("build '" + path("q.txt") + "' '" + path("Q.DAT") + "'").status, 0);
  // The old content is read in full before writeFile cuts the file, so reading and writing the
  // same name works; the size becomes 247 + 5 = 252.
  writeFile(path("Q.DAT"), readFile(path("Q.DAT")) + "extra");
  const std::string warning = path("Q.DAT") +
                              ": warning: size 252 is not a whole number of 247-byte records; the "
                              "door never reads the last 5 bytes\n";

  const RunResult check = run("check '" + path("Q.DAT") + "'", path("stdout.txt"));
  EXPECT_EQ(check.status, 0);
  EXPECT_EQ(readFile(path("stdout.txt")),
            warning + path("Q.DAT") + ": 1 question, record file, no faults, 1 warning\n");

  const RunResult dump = run("dump '" + path("Q.DAT") + "' '" + path("back.txt") + "'");
  EXPECT_EQ(dump.status, 0);
  // The text goes to back.txt, so the warning is all that dump prints.
  EXPECT_EQ(dump.output, warning);
  EXPECT_EQ(readFile(path("back.txt")), sound);
}

// A sysop's editor saves UTF-8; the door shows code page 437. build stores each
// character as its PC byte and dump writes the characters back.
TEST_F(QuestionTool, Utf8TextBuildsToPcBytesAndDumpsBack) {
  const std::string text =
      "Q: Où boit-on un café à 90°?\n1: Café\n2: Bar\n3: Gare\n4: Thé\nKey: 1\n";
  writeFile(path("q.txt"), text);
  ASSERT_EQ(run("build '" + path("q.txt") + "' '" + path("Q.DAT") + "'").output, "");
  const std::string bytes = readFile(path("Q.DAT"));
  ASSERT_EQ(bytes.size(), 247u);
  // A field is a length byte and then its characters: 25 characters give \x19, and each accented
  // letter counts as one byte here although UTF-8 takes two.
  EXPECT_EQ(bytes.substr(0, 26), "\x19O\x97 boit-on un caf\x82 \x85 90\xF8?");
  // The literal is split after \x04 because C, a and f are hex digits and would otherwise be read
  // as part of the escape.
  EXPECT_EQ(bytes.substr(122, 5),
            "\x04"
            "Caf\x82");

  const RunResult dump = run("dump '" + path("Q.DAT") + "'", path("back.txt"));
  EXPECT_EQ(dump.status, 0);
  EXPECT_EQ(readFile(path("back.txt")), text);
}

// A character the door cannot show stops build, named by line, column and code point.
TEST_F(QuestionTool, CharacterWithoutPcFormStopsBuild) {
  writeFile(path("q.txt"), std::string(sound).replace(sound.find("The PIC"), 7, "The € chip"));
  const RunResult check = run("check '" + path("q.txt") + "'");
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.output, path("q.txt") +
                              ":3:8: \"€\" (U+20AC) has no form in code page 437, the door's "
                              "character set\n");
  const RunResult build = run("build '" + path("q.txt") + "' '" + path("Q.DAT") + "'");
  EXPECT_EQ(build.status, 1);
  EXPECT_EQ(build.output, check.output);
  EXPECT_FALSE(fs::exists(path("Q.DAT")));
}

TEST_F(QuestionTool, MissingInputIsAFault) {
  const RunResult check = run("check '" + path("none.txt") + "'");
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.output.find(path("none.txt") + ": cannot read"), std::string::npos);
}

// The help shows the text format by example; the example itself must be sound.
TEST_F(QuestionTool, HelpExampleBuilds) {
  const RunResult help = run("--help");
  ASSERT_EQ(help.status, 0);
  const std::size_t start = help.output.find("  Q: ");
  // The search for the blank line begins at the second question, since a blank line also parts the
  // first from the second. If either question is missing, `end` is npos and the ASSERT below stops
  // the test before substr.
  const std::size_t end = help.output.find("\n\n", help.output.find("  Q: ", start + 1));
  ASSERT_NE(start, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  std::string example;
  std::istringstream lines(help.output.substr(start, end - start + 1));
  for (std::string line; std::getline(lines, line);) {
    // The help indents its example by two spaces; the text format has none, so they come off. The
    // blank line between the questions stays as it is.
    example += (line.starts_with("  ") ? line.substr(2) : line) + "\n";
  }
  writeFile(path("example.txt"), example);
  const RunResult check = run("check '" + path("example.txt") + "'");
  EXPECT_EQ(check.output, path("example.txt") + ": 2 questions, question text, no faults\n");
}

// --version answers on standard output and succeeds, as --help does.
TEST_F(QuestionTool, VersionNamesTheToolAndSucceeds) {
  const RunResult version = run("--version", path("stdout.txt"));
  EXPECT_EQ(version.status, 0);
  EXPECT_THAT(readFile(path("stdout.txt")),
              testing::MatchesRegex("quandrel-questions [0-9]+\\.[0-9]+\n"));
}

TEST_F(QuestionTool, BundledRecordFileDumpsToItsText) {
  const std::string source = sourceDir();
  ASSERT_FALSE(source.empty());
  const std::string bundled = binaryDir() + "/data/ZXQUANDR.DAT";
  ASSERT_TRUE(fs::exists(bundled)) << bundled << " has not been built";
  const RunResult dump = run("dump '" + bundled + "'", path("dump.txt"));
  EXPECT_EQ(dump.status, 0) << readFile(path("dump.txt"));
  // EXPECT_TRUE instead of EXPECT_EQ keeps a failure from printing both whole files. The bundled
  // text must stay in the form dump writes, or this fails even when the questions agree.
  EXPECT_TRUE(readFile(path("dump.txt")) == readFile(source + "/data/questions.txt"));
}

}  // namespace
