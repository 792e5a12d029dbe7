// Eight real doors finishing as winners at once, all writing the same two bulletins,
// while a board reads them the whole time: one reader that opens them plainly (as a
// text viewer does) and one that opens them denying writes (as a sharing-aware board
// does). Every winner must be kept, and no read may ever see a file that is not whole.
// QUANDREL_NODE_ROUNDS sets the number of rounds (3 by default).
#include <fcntl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "door_node.h"
#include "platform/dos/dos_sharing.h"
#include "support/door_texts.h"
#include "support/named_cases.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using test_support::PrintTo;

// Eight winners leave two of the ten places free, and the test expects defaultLine in both.
// Another count also needs the checks of texts[10] and texts[11] changed.
constexpr int nodeCount = 8;
using door_texts::banner;
const std::string title = "             - Top Ten Review -";
const std::string defaultLine = "  0% .................YOUR NAME COULD BE HERE";

// Text that is not a number comes out of atoi as 0, so it gives 3 rounds, as do zero, a negative
// number and an unset variable.
int rounds() {
  const char* setting = std::getenv("QUANDREL_NODE_ROUNDS");
  return setting != nullptr && std::atoi(setting) > 0 ? std::atoi(setting) : 3;
}

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Splits at CR LF only; a lone LF stays inside its line, where isEntryLine refuses it because "."
// in the pattern matches no line break. Empty input gives no lines.
std::vector<std::string> linesOf(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(bytes.substr(at) + "<no line end>");
      break;
    }
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

bool isEntryLine(const std::string& line) {
  static const std::regex entry("[ 0-9]{2}[0-9]% .{40}");
  return std::regex_match(line, entry);
}

// The twelve texts of a whole plain bulletin, or none.
bool wholePlainTexts(const std::string& bytes, std::vector<std::string>& texts) {
  texts = linesOf(bytes);
  // The count is tested first, so texts[0] and texts[1] are read only when they exist.
  if (texts.size() != 12 || texts[0] != banner || texts[1] != title) return false;
  for (std::size_t i = 2; i < texts.size(); ++i) {
    if (!isEntryLine(texts[i])) return false;
  }
  return true;
}

// Each line must be one opening colour code, text without an escape character, and the closing
// code. A line cut anywhere fails the match; lines missing altogether are caught by the count of
// twelve in wholePlainTexts.
bool wholeColourTexts(const std::string& bytes, std::vector<std::string>& texts) {
  static const std::regex form("\x1b\\[3[1-6];40;1m([^\x1b]*)\x1b\\[0;40m");
  std::vector<std::string> lines = linesOf(bytes);
  texts.clear();
  for (const std::string& line : lines) {
    std::smatch match;
    if (!std::regex_match(line, match, form)) return false;
    texts.push_back(match[1]);
  }
  std::string plain;
  for (const std::string& text : texts) plain += text + "\r\n";
  return wholePlainTexts(plain, texts);
}

bool whole(const std::string& bytes, bool colour) {
  std::vector<std::string> texts;
  return colour ? wholeColourTexts(bytes, texts) : wholePlainTexts(bytes, texts);
}

std::string plainBulletin(const std::vector<std::string>& entries) {
  std::string bytes = banner + "\r\n" + title + "\r\n";
  for (const std::string& entry : entries) bytes += entry + "\r\n";
  return bytes;
}

std::string colourBulletin(const std::vector<std::string>& entries) {
  std::string bytes;
  for (const std::string& text : linesOf(plainBulletin(entries))) bytes += "\x1b[32;40;1m" + text + "\x1b[0;40m\r\n";
  return bytes;
}

// Each reader thread has its own counts, which run on through all rounds. A read that ends in a
// broken bulletin adds to both `reads` and `torn`; a name that cannot be opened adds to `torn`
// alone.
struct ReadCounts {
  std::atomic<long> reads{0};
  std::atomic<long> torn{0};
  std::atomic<long> refused{0};
};

// Reads both bulletins over and over until `stop`, plainly or denying writes.
void readLoop(const fs::path& plain, const fs::path& colour, bool denyWrite, const std::atomic<bool>& stop,
              ReadCounts& counts) {
  // `stop` is looked at only between pairs, so a pair once begun is finished before the thread
  // ends.
  while (!stop.load()) {
    for (const bool isColour : {false, true}) {
      const fs::path& path = isColour ? colour : plain;
      // The name is opened afresh for each read, so a bulletin replaced by rename is seen the next
      // time round, while a descriptor already open goes on reading the file it was opened on.
      const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd == -1) {
        ++counts.torn;  // the name must never be missing
        continue;
      }
      // A refused claim is counted apart from a torn read: it says nothing about the content. The
      // descriptor is closed here because `continue` skips the close below.
      if (denyWrite && dos::claimSharing(fd, dos::Access::read, dos::Sharing::denyWrite) != 0) {
        ++counts.refused;
        close(fd);
        continue;
      }
      std::string bytes;
      char buffer[4096];
      // Reads until end of file or an error. An error is not told apart, but bytes cut short by
      // one fail whole() and count as torn.
      for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<size_t>(got));
      close(fd);
      ++counts.reads;
      if (!whole(bytes, isColour)) ++counts.torn;
    }
  }
}

struct Layout {
  const char* name;
  bool linked;  // the bulletins linked into each node's directory, else named by /P
};

class BulletinNodes : public testing::TestWithParam<Layout> {
 protected:
  TempDir dir_;
};

// The round is part of the name, so an entry from an earlier round cannot pass for this round's.
std::string nodeName(int round, int node) { return "ROUND " + std::to_string(round) + " NODE " + std::to_string(node); }

// Node n answers 20 right and n wrong: eight different scores, so the list's order
// is known whoever writes first.
int percentageOf(int node) { return 100 * 20 / (20 + node); }

// Builds the part of an entry that is known beforehand. Round 1, node 1: 2000 / 21 is 95, so " 95%
// ", then "ROUND 1 NODE 1" filled with 16 dots to 30 characters, then "..". A name longer than 30
// would make the unsigned fill count wrap round.
std::string entryStart(int round, int node) {
  std::string digits = std::to_string(percentageOf(node));
  std::string name = nodeName(round, node);
  return std::string(3 - digits.size(), ' ') + digits + "% " + name + std::string(30 - name.size(), '.') + "..";
}

// Each round resets the bulletins, starts the doors, then the two readers, then one caller thread
// per door. The barrier brings the callers to the quit together, and the files are judged once
// every thread has been joined.
TEST_P(BulletinNodes, EightWinnersAtOnceAreAllKeptAndNoReaderSeesAPart) {
  const fs::path shared = dir_.file("shared");
  fs::create_directories(shared);
  const bool linked = GetParam().linked;
  const fs::path plain = shared / (linked ? "ZXQUANDR.TOP" : "BULL.BBS");
  const fs::path colour = shared / (linked ? "ZXQUANDR.CLR" : "BULL.CLR");
  long winnersKept = 0;
  long winners = 0;
  ReadCounts plainReads;
  ReadCounts denyWriteReads;
  const int roundCount = rounds();
  for (int round = 1; round <= roundCount; ++round) {
    const std::vector<std::string> defaults(10, defaultLine);
    // Truncating in place is harmless to the counts only because no reader runs yet. Both streams
    // are temporaries, closed at the end of their statements, so the doors start with complete
    // files.
    std::ofstream(plain, std::ios::binary | std::ios::trunc) << plainBulletin(defaults);
    std::ofstream(colour, std::ios::binary | std::ios::trunc) << colourBulletin(defaults);
    std::vector<std::unique_ptr<door_node::DoorProcess>> doors;
    for (int node = 0; node < nodeCount; ++node) {
      const fs::path nodeDir = dir_.file("round" + std::to_string(round) + "-node" + std::to_string(node));
      door_node::prepareNode(nodeDir, nodeName(round, node));
      door_node::Options options;
      if (linked) {
        // Here the door gets no arguments and finds the bulletins under their usual names in its
        // own directory; the links lead every node to the same two files.
        fs::create_symlink(plain, nodeDir / "ZXQUANDR.TOP");
        fs::create_symlink(colour, nodeDir / "ZXQUANDR.CLR");
      } else {
        options.arguments = {"/P", "C:\\BULL"};
        // Drive C is the shared directory, so C:\BULL stands for the BULL.BBS and BULL.CLR written
        // above.
        options.environment = {{"QUANDREL_DRIVE_C", shared.string()}};
      }
      doors.push_back(std::make_unique<door_node::DoorProcess>(nodeDir, options));
      // All doors are started before the first thread, since a child forked beside running threads
      // can hang before its exec. A failure can also return from here without leaving a thread
      // unjoined, which would end the whole test program.
      ASSERT_TRUE(doors.back()->started());
    }
    // Declared before the readers and joined with them inside the round, because they hold a
    // reference to it.
    std::atomic<bool> stop{false};
    std::thread plainReader(readLoop, plain, colour, false, std::cref(stop), std::ref(plainReads));
    std::thread denyWriteReader(readLoop, plain, colour, true, std::cref(stop), std::ref(denyWriteReads));
    std::barrier allAtTheLastPrompt(nodeCount);
    // -2 stays in place for a caller that gave up before its door's exit was collected, so the
    // check for 0 fails.
    std::vector<int> exitCodes(nodeCount, -2);
    std::vector<bool> congratulated(nodeCount, false);
    std::vector<std::thread> callers;
    for (int node = 0; node < nodeCount; ++node) {
      // `node` is captured by value because the loop goes on changing it while the threads run.
      callers.emplace_back([&, node] {
        door_node::DoorProcess& door = *doors[node];
        const bool played = door_node::playAnswers(door, 20, node);
        allAtTheLastPrompt.arrive_and_wait();  // and then all of them quit at once
        // The return must come after the barrier: a caller that left without arriving would keep
        // the other seven waiting for ever.
        if (!played) return;
        door.type("q");
        congratulated[node] = door.readThrough(door_node::enterPause).find(door_node::congratulations) != std::string::npos;
        door.type("\r");
        door.readToTheEnd();
        exitCodes[node] = door.waitForExit();
      });
    }
    // The callers are joined first, so the readers keep reading until the last door has finished;
    // only then are they told to stop.
    for (std::thread& caller : callers) caller.join();
    stop.store(true);
    plainReader.join();
    denyWriteReader.join();

    std::vector<std::string> texts;
    ASSERT_TRUE(wholePlainTexts(readAll(plain), texts)) << readAll(plain);
    for (int node = 0; node < nodeCount; ++node) {
      EXPECT_EQ(exitCodes[node], 0) << "node " << node << "\n" << doors[node]->transcript();
      EXPECT_TRUE(congratulated[node]) << "node " << node;
      ++winners;
      // Sorted by score: node n is entry n + 1 (line n + 2).
      if (texts[2 + node].starts_with(entryStart(round, node))) ++winnersKept;
      EXPECT_TRUE(texts[2 + node].starts_with(entryStart(round, node))) << texts[2 + node];
    }
    EXPECT_EQ(texts[10], defaultLine);
    EXPECT_EQ(texts[11], defaultLine);
    // The colour file must carry the same twelve texts, so a pair with one file from one winner's
    // commit and one from another's shows up here.
    std::vector<std::string> colourTexts;
    ASSERT_TRUE(wholeColourTexts(readAll(colour), colourTexts));
    EXPECT_EQ(colourTexts, texts) << "the last writer wrote both files";
  }
  EXPECT_EQ(winnersKept, winners);
  EXPECT_EQ(plainReads.torn.load(), 0);
  EXPECT_EQ(denyWriteReads.torn.load(), 0);
  EXPECT_EQ(denyWriteReads.refused.load(), 0) << "no door ever writes the bulletins in place here";
  // Without these two checks, readers that never completed a read would also report no torn files.
  EXPECT_GT(plainReads.reads.load(), 0);
  EXPECT_GT(denyWriteReads.reads.load(), 0);
  std::printf("[ figures  ] %s: %d nodes, %d rounds, winners kept %ld of %ld; plain reads %ld (torn %ld); "
              "deny-write reads %ld (torn %ld, refused %ld)\n",
              GetParam().name, nodeCount, roundCount, winnersKept, winners, plainReads.reads.load(),
              plainReads.torn.load(), denyWriteReads.reads.load(), denyWriteReads.torn.load(),
              denyWriteReads.refused.load());
}

INSTANTIATE_TEST_SUITE_P(Layouts, BulletinNodes,
                         testing::Values(Layout{"NamedByPath", false}, Layout{"LinkedIntoEachNode", true}),
                         test_support::caseName);

}  // namespace
