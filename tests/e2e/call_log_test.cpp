// The call log of the real door: a whole game gives its start and end lines with
// every field, in the log file and on standard error; the nodes of a board that
// share one log lose no line and never cut into each other's; a log rotated between
// two calls (renamed, or truncated in place) goes on taking lines.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <barrier>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/door_node.h"
#include "support/door_run.h"
#include "support/program_run.h"
#include "support/temp_dir.h"
#include "support/timed_reads.h"

namespace {

namespace fs = std::filesystem;
using door_test::contains;

// A missing or empty log gives an empty string, so the tests see it as a log with no lines.
std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A last line without its LF counts like any other: "a\nb" gives two lines.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Empty fields are kept: "a\t\tb" gives "a", "" and "b". There is always at least one field, even
// for an empty line, so fields[0] can be read without a check.
std::vector<std::string> fieldsOf(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', start)) {
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
  fields.push_back(line.substr(start));
  return fields;
}

// Checks the shape only, as the time of the call is not known beforehand.
const std::regex dateAndTime(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})");

// A caller who answers `right` questions right and `wrong` wrong, then quits, and
// presses Enter at the winner's pause when there is one.
int playAndQuit(door_node::DoorProcess& door, int right, int wrong) {
  // -1 tells the caller of this function that the answers could not be played to the end;
  // otherwise the result is the door's exit code.
  if (!door_node::playAnswers(door, right, wrong)) return -1;
  door.type("q");
  // The number of answers decides whether to wait for the pause: 20 right and 1 wrong make 21 and
  // wait, while a call that quits at the first question does not.
  if (right + wrong >= 20) {
    door.readThrough(door_node::enterPause);
    door.type("\r");
  }
  door.readToTheEnd();
  return door.waitForExit();
}

// Runs one door with its standard error on a pipe, then checks the log file field by field and
// looks for the same lines in the pipe.
TEST(CallLog, AWholeGameGivesItsTwoLinesWithEveryField) {
  TempDir directory;
  door_node::prepareNode(directory.path(), "Jane Caller");
  test_support::Pipe errors;
  ASSERT_TRUE(errors.made());
  door_node::Options options;
  options.environment = {{"QUANDREL_NODE", "7"}};
  options.errors = errors.writeEnd();
  door_node::DoorProcess door(directory.path(), options);
  // The door has its own copy of the write end by now. The test must close this one, or readToEnd
  // below would never meet the end of the pipe.
  errors.closeWriteEnd();
  ASSERT_TRUE(door.started());
  // 20 right and 1 wrong: 95 %, the top ten's first place.
  EXPECT_EQ(playAndQuit(door, 20, 1), 0) << door.transcript();

  const std::vector<std::string> lines = linesOf(readAll(directory.file("ZXQUANDR.LOG")));
  // An ASSERT, because lines[0] and lines[1] are read next.
  ASSERT_EQ(lines.size(), 2u) << readAll(directory.file("ZXQUANDR.LOG"));
  const std::vector<std::string> start = fieldsOf(lines[0]);
  const std::vector<std::string> end = fieldsOf(lines[1]);
  EXPECT_TRUE(std::regex_match(start[0], dateAndTime)) << start[0];
  EXPECT_TRUE(std::regex_match(end[0], dateAndTime)) << end[0];
  // Everything after the time is compared as one list, so a field missing, added or out of order
  // fails.
  EXPECT_EQ(std::vector<std::string>(start.begin() + 1, start.end()),
            (std::vector<std::string>{"node=7", "start", "name=Jane Caller", "caller=remote", "port=COM1",
                                      "speed=2400", "charset=cp437"}));
  EXPECT_EQ(std::vector<std::string>(end.begin() + 1, end.end()),
            (std::vector<std::string>{"node=7", "end", "name=Jane Caller", "caller=remote", "port=COM1",
                                      "speed=2400", "charset=cp437", "colour=plain", "right=20", "wrong=1",
                                      "percent=95", "minutes=0", "end=quit", "exit=0", "place=1"}));
  // Nobody sees the screen: the same lines go to standard error.
  const std::string stderrText = test_support::readToEnd(errors.readEnd());
  // The prefix and the line feed are part of the search, so the log line must stand whole on
  // standard error.
  EXPECT_TRUE(contains(stderrText, "quandrel: " + lines[0] + "\n")) << stderrText;
  EXPECT_TRUE(contains(stderrText, "quandrel: " + lines[1] + "\n")) << stderrText;
  // Both log lines hold "node=7", so either of them reaching the caller would be found.
  EXPECT_FALSE(contains(door.transcript(), "node=7")) << "the caller never sees the log";
}

// Eight doors share one log through QUANDREL_LOG and quit together after a barrier. Every line is
// then taken apart, so text from two nodes mixed in one line shows as a wrong field count or a
// wrong value.
TEST(CallLog, EightNodesFinishingAtOnceGiveSixteenWholeLines) {
  constexpr int nodeCount = 8;
  TempDir directory;
  const fs::path log = directory.file("shared.log");
  std::vector<std::unique_ptr<door_node::DoorProcess>> doors;
  // Nodes are numbered from 1 here but the callers below count from 0: doors[0] is node 1.
  for (int node = 1; node <= nodeCount; ++node) {
    const fs::path nodeDir = directory.file("node" + std::to_string(node));
    door_node::prepareNode(nodeDir, "Caller Of Node " + std::to_string(node));
    door_node::Options options;
    options.environment = {{"QUANDREL_NODE", std::to_string(node)}, {"QUANDREL_LOG", log.string()}};
    doors.push_back(std::make_unique<door_node::DoorProcess>(nodeDir, options));
    ASSERT_TRUE(doors.back()->started());
  }
  std::barrier allAtTheirPrompt(nodeCount);
  std::vector<int> exitCodes(nodeCount, -2);
  std::vector<std::thread> callers;
  for (int node = 0; node < nodeCount; ++node) {
    callers.emplace_back([&, node] {
      door_node::DoorProcess& door = *doors[node];
      // At most 7 right and 1 wrong, well under the 20 answers at which playAndQuit expects a
      // pause, so "q" alone ends the game. The different numbers of right answers let each end
      // line be matched to its node.
      const bool played = door_node::playAnswers(door, node, 1);
      allAtTheirPrompt.arrive_and_wait();  // and then all of them quit at once
      // Checked only after the barrier, which needs all eight to arrive.
      if (!played) return;
      door.type("q");
      door.readToTheEnd();
      exitCodes[node] = door.waitForExit();
    });
  }
  for (std::thread& caller : callers) caller.join();

  const std::vector<std::string> lines = linesOf(readAll(log));
  ASSERT_EQ(lines.size(), 2u * nodeCount) << readAll(log);
  // Sets drop duplicates: with 16 lines in all, eight different starts and eight different ends
  // can only mean that each came once.
  std::set<std::string> starts;
  std::set<std::string> ends;
  for (const std::string& line : lines) {
    const std::vector<std::string> fields = fieldsOf(line);
    ASSERT_GE(fields.size(), 3u) << line;
    EXPECT_TRUE(std::regex_match(fields[0], dateAndTime)) << line;
    if (fields[2] == "start") {
      // The time and the seven fields spelled out in the whole-game test; an end line has the time
      // and fifteen.
      EXPECT_EQ(fields.size(), 8u) << line;
      starts.insert(fields[1]);
    } else {
      ASSERT_EQ(fields.size(), 16u) << line;
      EXPECT_EQ(fields[2], "end") << line;
      // Skips the five characters of "node=" to get the number, from which the name and score on
      // the same line are worked out.
      const int node = std::stoi(fields[1].substr(5));
      EXPECT_EQ(fields[3], "name=Caller Of Node " + std::to_string(node)) << line;
      // Node 3 is doors[2], which answered 2 right.
      EXPECT_EQ(fields[9], "right=" + std::to_string(node - 1)) << line;
      EXPECT_EQ(fields[13], "end=quit") << line;
      ends.insert(fields[1]);
    }
  }
  EXPECT_EQ(starts.size(), static_cast<std::size_t>(nodeCount)) << "each node's start, once";
  EXPECT_EQ(ends.size(), static_cast<std::size_t>(nodeCount)) << "each node's end, once";
  for (int node = 0; node < nodeCount; ++node) EXPECT_EQ(exitCodes[node], 0) << "node " << node + 1;
}

// Ends the door with SIGTERM after three answers, and expects the end line to be written all the
// same.
TEST(CallLog, AnEndSignalInTheMiddleOfACallIsItsEnd) {
  TempDir directory;
  door_node::prepareNode(directory.path(), "Jane Caller");
  door_node::DoorProcess door(directory.path(), {});
  ASSERT_TRUE(door.started());
  ASSERT_TRUE(door_node::playAnswers(door, 2, 1)) << door.transcript();
  kill(door.pid(), SIGTERM);
  door.readToTheEnd();
  EXPECT_EQ(door.waitForExit(), 128 + SIGTERM);
  const std::vector<std::string> lines = linesOf(readAll(directory.file("ZXQUANDR.LOG")));
  ASSERT_EQ(lines.size(), 2u);
  // 2 right of 3 is 66 percent with the fraction cut off, and 143 is 128 + 15, the number of
  // SIGTERM. The leading tab makes sure that "right" starts a field.
  EXPECT_TRUE(lines[1].ends_with("\tright=2\twrong=1\tpercent=66\tminutes=0\tend=signal\texit=143\tplace=-"))
      << lines[1];
}

// One quick call that quits at the first question.
void quickCall(const fs::path& directory, const std::vector<std::pair<std::string, std::string>>& environment) {
  door_node::Options options;
  options.environment = environment;
  door_node::DoorProcess door(directory, options);
  ASSERT_TRUE(door.started());
  EXPECT_EQ(playAndQuit(door, 0, 0), 0) << door.transcript();
}

TEST(CallLog, ARotatedLogGoesOnTakingLines) {
  TempDir directory;
  door_node::prepareNode(directory.path(), "Jane Caller");
  const fs::path log = directory.file("ZXQUANDR.LOG");
  quickCall(directory.path(), {});
  // logrotate's default: the file renamed; the next call makes a new one.
  fs::rename(log, directory.file("ZXQUANDR.LOG.1"));
  quickCall(directory.path(), {});
  EXPECT_EQ(linesOf(readAll(directory.file("ZXQUANDR.LOG.1"))).size(), 2u);
  EXPECT_EQ(linesOf(readAll(log)).size(), 2u);
  // copytruncate: the file emptied in place; the next lines start at its beginning.
  fs::resize_file(log, 0);
  quickCall(directory.path(), {});
  const std::string after = readAll(log);
  // Zeros would come from a writer that went on at its old position in the emptied file. They hold
  // no line feed, so the line count below would not notice them.
  EXPECT_EQ(after.find('\0'), std::string::npos) << "no hole of zeros before the new lines";
  EXPECT_EQ(linesOf(after).size(), 2u) << after;
}

TEST(CallLog, QuandrelLogNamesAnotherFileOrNone) {
  TempDir directory;
  door_node::prepareNode(directory.path(), "Jane Caller");
  const fs::path elsewhere = directory.file("calls.log");
  quickCall(directory.path(), {{"QUANDREL_LOG", elsewhere.string()}});
  EXPECT_EQ(linesOf(readAll(elsewhere)).size(), 2u);
  quickCall(directory.path(), {{"QUANDREL_LOG", "none"}});
  // Covers both calls: neither the one sent elsewhere nor the one with "none" may make the usual
  // log.
  EXPECT_FALSE(fs::exists(directory.file("ZXQUANDR.LOG")));
  EXPECT_EQ(linesOf(readAll(elsewhere)).size(), 2u) << "nothing more there either";
}

}  // namespace
