// The call log as the platform keeps it: each line with the date, the time and the
// node before the program's fields, appended to the file QUANDREL_LOG names (or
// ZXQUANDR.LOG, or none), mirrored to the host's log when nobody sees the screen; a
// log that cannot be written said once; the settings read and refused.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/calls/configuration.h"
#include "platform/platform.h"
#include "support/named_cases.h"
#include "support/temp_dir.h"
#include "support/test_platform.h"

namespace {

using namespace platform;
using Lines = std::vector<std::string>;
using test_support::PrintTo;

// Reads in binary so the comparison sees the exact bytes. A file that cannot be opened gives an
// empty string, so a missing log shows up as a failed comparison, not as an exception.
std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The environment belongs to the whole process, so TearDown unsets both variables; otherwise a
// later test in the same program would inherit this one's log path or node.
class CallLogFile : public ::testing::Test {
 protected:
  TempDir directory;
  void SetUp() override { test::reset(); }
  void TearDown() override {
    unsetenv("QUANDREL_LOG");
    unsetenv("QUANDREL_NODE");
    test::reset();
  }
};

TEST_F(CallLogFile, EachLineCarriesTheDateTheNodeAndTheFields) {
  const std::filesystem::path log = directory.file("calls.log");
  // The last argument, 1, replaces a value the variable already has, so a setting exported in the
  // calling shell does not win over the test's own.
  setenv("QUANDREL_LOG", log.c_str(), 1);
  setenv("QUANDREL_NODE", "12", 1);
  test::run([] {
    logCallLine("start\tname=Ann");
    logWarning("ZXDOORS.DAT line 5: no number");
    logFailure("nothing to play");
  });
  // The test platform's run starts on 7 March 1994 at 10:00:00.
  EXPECT_EQ(readAll(log),
            "1994-03-07 10:00:00\tnode=12\tstart\tname=Ann\n"
            "1994-03-07 10:00:00\tnode=12\twarning\tZXDOORS.DAT line 5: no number\n"
            "1994-03-07 10:00:00\tnode=12\terror\tnothing to play\n");
  // The host's copies differ by kind: a call line keeps its date and node behind the prefix, while
  // warnings and errors carry only their kind and text.
  EXPECT_EQ(test::hostReports(), (Lines{"quandrel: 1994-03-07 10:00:00\tnode=12\tstart\tname=Ann",
                                        "quandrel: warning: ZXDOORS.DAT line 5: no number",
                                        "quandrel: error: nothing to play"}));
}

// The directory "missing" is never created, so the log cannot be opened. Two lines logged must
// give three reports: one complaint and both mirrored lines. A complaint repeated for the second
// line would make four.
TEST_F(CallLogFile, ALogThatCannotBeWrittenIsToldOnceAndTheRunGoesOn) {
  const std::filesystem::path log = directory.file("missing") / "calls.log";
  setenv("QUANDREL_LOG", log.c_str(), 1);
  test::run([] {
    logCallLine("start");
    logCallLine("end");
  });
  const Lines& reports = test::hostReports();
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0], "quandrel: call log " + log.string() +
                            ": cannot be written: No such file or directory (give the door's user write access, or "
                            "set QUANDREL_LOG to another file or to none)");
  // With no QUANDREL_NODE set, the node field reads "-". Only the end of the line is compared,
  // which leaves the date and time out.
  EXPECT_TRUE(reports[1].ends_with("\tnode=-\tstart")) << reports[1];
  EXPECT_TRUE(reports[2].ends_with("\tnode=-\tend")) << reports[2];
}

TEST_F(CallLogFile, NoneKeepsNoFile) {
  setenv("QUANDREL_LOG", "none", 1);
  // A log written under a relative name would land in the working directory, so the run happens
  // inside the empty temporary one. The old directory is restored before the check, so a failure
  // there cannot strand later tests.
  const std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(directory.path());
  test::run([] { logCallLine("start"); });
  std::filesystem::current_path(here);
  EXPECT_TRUE(std::filesystem::is_empty(directory.path()));
}

struct NodeCase {
  const char* name;
  const char* value;
  bool accepted;
};

class NodeSetting : public ::testing::TestWithParam<NodeCase> {};

TEST_P(NodeSetting, IsOneFieldOfPrintableCharacters) {
  // The settings come from this map through the lookup function, not from the process environment;
  // a name not in the map reads as null, that is, unset.
  const std::map<std::string, std::string> environment = {{"QUANDREL_NODE", GetParam().value}};
  HostConfiguration read;
  const std::string error = readHostConfiguration(
      [&](const char* name) -> const char* {
        const auto found = environment.find(name);
        return found == environment.end() ? nullptr : found->second.c_str();
      },
      read);
  if (GetParam().accepted) {
    EXPECT_EQ(error, "");
    EXPECT_EQ(read.node, GetParam().value);
  } else {
    EXPECT_EQ(error, std::string("QUANDREL_NODE=") + GetParam().value +
                         ": expected the node's number or name, 1 to 32 printable characters without blanks");
  }
}

// The tab is refused like the blank: log fields are separated by tabs, so "3\t4" would split into
// two. TooLong has 33 characters, one over the limit.
INSTANTIATE_TEST_SUITE_P(Values, NodeSetting,
                         ::testing::Values(NodeCase{"Number", "3", true}, NodeCase{"Name", "tty-3", true},
                                           NodeCase{"WithABlank", "node 3", false},
                                           NodeCase{"WithATab", "3\t4", false},
                                           NodeCase{"TooLong", "123456789012345678901234567890123", false}),
                         test_support::caseName);

}  // namespace
