// Eight real doors starting and finishing as winners at once, all writing the same two
// bulletins, while boards read them the whole time: one reader that opens them plainly
// (as a text viewer does), one that opens them denying writes (as a sharing-aware
// board does), and two that hold a whole-file read lock while they read, one a POSIX
// lock (in a process of its own, as such locks are per process) and one an
// open-file-description lock. Every winner must be kept, no door start may empty the
// list, and no read may ever see a file that is not whole.
// QUANDREL_NODE_ROUNDS sets the number of rounds (3 by default).
#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <barrier>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <regex>
#include <string>
#include <memory>
#include <thread>
#include <vector>

#include "bulletin_files.h"
#include "door_node.h"
#include "platform/dos/dos_sharing.h"
#include "support/door_texts.h"
#include "support/named_cases.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using namespace bulletin_files;
using test_support::PrintTo;

constexpr int nodeCount = 8;
int rounds() {
  const char* setting = std::getenv("QUANDREL_NODE_ROUNDS");
  return setting != nullptr && std::atoi(setting) > 0 ? std::atoi(setting) : 3;
}

struct ReadCounts {
  long reads = 0;
  long torn = 0;
  long refused = 0;
};

enum class Reader { plain, denyWrite, posixLock, ofdLock };

// Takes a whole-file read lock, waiting for it; false when the host refused it.
bool lockWholeFile(int fd, Reader reader) {
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  return fcntl(fd, reader == Reader::posixLock ? F_SETLKW : F_OFD_SETLKW, &lock) == 0;
}

// Reads both bulletins over and over until `stop` says so, as `reader` reads them.
void readLoop(const fs::path& plain, const fs::path& colour, Reader reader, const std::function<bool()>& stop,
              ReadCounts& counts) {
  while (!stop()) {
    for (const bool isColour : {false, true}) {
      const fs::path& path = isColour ? colour : plain;
      const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd == -1) {
        ++counts.torn;  // the name must never be missing
        continue;
      }
      const bool admitted = reader == Reader::denyWrite
                                ? dos::claimSharing(fd, dos::Access::read, dos::Sharing::denyWrite) == 0
                                : reader == Reader::plain || lockWholeFile(fd, reader);
      if (!admitted) {
        ++counts.refused;
        close(fd);
        continue;
      }
      std::string bytes;
      char buffer[4096];
      for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<size_t>(got));
      close(fd);  // and the lock with it
      ++counts.reads;
      if (!whole(bytes, isColour)) ++counts.torn;
    }
  }
}

// A reader in a process of its own. A POSIX lock is the process's (any close of the
// file by another thread of the test would let it go), and the readers must run from
// before the doors start without the test having threads while it starts them (a
// child forked beside a running thread can hang before its exec). It reads until told
// to stop, then reports its counts.
class ReaderProcess {
 public:
  ReaderProcess(const fs::path& plain, const fs::path& colour, Reader reader) {
    int stopPipe[2];
    int countPipe[2];
    if (pipe2(stopPipe, O_CLOEXEC) != 0 || pipe2(countPipe, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(stopPipe[1]);
      close(countPipe[0]);
      ReadCounts counts;
      const auto stop = [fd = stopPipe[0]] {
        pollfd ready{fd, POLLIN, 0};
        return poll(&ready, 1, 0) != 0;
      };
      readLoop(plain, colour, reader, stop, counts);
      const long figures[3] = {counts.reads, counts.torn, counts.refused};
      const ssize_t sent = write(countPipe[1], figures, sizeof figures);
      _exit(sent == sizeof figures ? 0 : 1);
    }
    close(stopPipe[0]);
    close(countPipe[1]);
    stopEnd_ = stopPipe[1];
    countEnd_ = countPipe[0];
  }
  ReaderProcess(const ReaderProcess&) = delete;
  ReaderProcess& operator=(const ReaderProcess&) = delete;
  // One not stopped (a test that failed half-way) is killed.
  ~ReaderProcess() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    close(stopEnd_);
    close(countEnd_);
  }
  bool started() const { return pid_ > 0; }
  // Stops it and adds its counts.
  void stopInto(ReadCounts& counts) {
    // A byte, not only the close: a child of the test's may still hold the write end.
    const ssize_t sent = write(stopEnd_, "x", 1);
    (void)sent;
    close(stopEnd_);
    long figures[3] = {0, 0, 0};
    if (read(countEnd_, figures, sizeof figures) != sizeof figures) ++counts.torn;
    close(countEnd_);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    counts.reads += figures[0];
    counts.torn += figures[1];
    counts.refused += figures[2];
  }

 private:
  pid_t pid_ = -1;
  int stopEnd_ = -1;
  int countEnd_ = -1;
};

struct Layout {
  const char* name;
  bool linked;  // the bulletins linked into each node's directory, else named by /P
};

class BulletinNodes : public testing::TestWithParam<Layout> {
 protected:
  TempDir dir_;
};

std::string nodeName(int round, int node) { return "ROUND " + std::to_string(round) + " NODE " + std::to_string(node); }

// Node n answers 20 right and n wrong: eight different scores, so the list's order
// is known whoever writes first.
int percentageOf(int node) { return 100 * 20 / (20 + node); }

std::string entryStart(int round, int node) {
  std::string digits = std::to_string(percentageOf(node));
  std::string name = nodeName(round, node);
  return std::string(3 - digits.size(), ' ') + digits + "% " + name + std::string(30 - name.size(), '.') + "..";
}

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
  ReadCounts posixLockReads;
  ReadCounts ofdLockReads;
  const int roundCount = rounds();
  for (int round = 1; round <= roundCount; ++round) {
    const std::vector<std::string> defaults(10, defaultLine);
    std::ofstream(plain, std::ios::binary | std::ios::trunc) << plainBulletin(defaults);
    std::ofstream(colour, std::ios::binary | std::ios::trunc) << colourBulletin(defaults);
    // The readers first: the doors' starts read the list too, and must not empty it.
    std::vector<std::pair<std::unique_ptr<ReaderProcess>, ReadCounts*>> readers;
    for (const auto& [reader, counts] : {std::pair{Reader::plain, &plainReads}, std::pair{Reader::denyWrite, &denyWriteReads},
                                         std::pair{Reader::posixLock, &posixLockReads},
                                         std::pair{Reader::ofdLock, &ofdLockReads}}) {
      readers.emplace_back(std::make_unique<ReaderProcess>(plain, colour, reader), counts);
      ASSERT_TRUE(readers.back().first->started());
    }
    std::vector<std::unique_ptr<door_node::DoorProcess>> doors;
    for (int node = 0; node < nodeCount; ++node) {
      const fs::path nodeDir = dir_.file("round" + std::to_string(round) + "-node" + std::to_string(node));
      door_node::prepareNode(nodeDir, nodeName(round, node));
      door_node::Options options;
      if (linked) {
        fs::create_symlink(plain, nodeDir / "ZXQUANDR.TOP");
        fs::create_symlink(colour, nodeDir / "ZXQUANDR.CLR");
      } else {
        options.arguments = {"/P", "C:\\BULL"};
        options.environment = {{"QUANDREL_DRIVE_C", shared.string()}};
      }
      doors.push_back(std::make_unique<door_node::DoorProcess>(nodeDir, options));
      ASSERT_TRUE(doors.back()->started());
    }
    std::barrier allAtTheLastPrompt(nodeCount);
    std::vector<int> exitCodes(nodeCount, -2);
    std::vector<bool> congratulated(nodeCount, false);
    std::vector<std::thread> callers;
    for (int node = 0; node < nodeCount; ++node) {
      callers.emplace_back([&, node] {
        door_node::DoorProcess& door = *doors[node];
        const bool played = door_node::playAnswers(door, 20, node);
        allAtTheLastPrompt.arrive_and_wait();  // and then all of them quit at once
        if (!played) return;
        door.type("q");
        congratulated[node] = door.readThrough(door_node::enterPause).find(door_node::congratulations) != std::string::npos;
        door.type("\r");
        door.readToTheEnd();
        exitCodes[node] = door.waitForExit();
      });
    }
    for (std::thread& caller : callers) caller.join();
    for (auto& [reader, counts] : readers) reader->stopInto(*counts);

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
    std::vector<std::string> colourTexts;
    ASSERT_TRUE(wholeColourTexts(readAll(colour), colourTexts));
    EXPECT_EQ(colourTexts, texts) << "the last writer wrote both files";
  }
  EXPECT_EQ(winnersKept, winners);
  // The lock holders are refused nothing. (The deny-write reader may be refused: a
  // whole-file lock of another program shares with no DOS open that denies.)
  EXPECT_EQ(posixLockReads.refused + ofdLockReads.refused, 0);
  const std::vector<std::pair<const char*, const ReadCounts*>> readers = {
      {"plain", &plainReads}, {"deny-write", &denyWriteReads}, {"POSIX-lock", &posixLockReads},
      {"OFD-lock", &ofdLockReads}};
  std::string figures;
  for (const auto& [kind, counts] : readers) {
    EXPECT_EQ(counts->torn, 0) << kind << " reads";
    EXPECT_GT(counts->reads, 0) << kind << " reads";
    figures += std::string("; ") + kind + " reads " + std::to_string(counts->reads) + " (torn " +
               std::to_string(counts->torn) + ", refused " + std::to_string(counts->refused) + ")";
  }
  std::printf("[ figures  ] %s: %d nodes, %d rounds, winners kept %ld of %ld%s\n", GetParam().name, nodeCount,
              roundCount, winnersKept, winners, figures.c_str());
}

INSTANTIATE_TEST_SUITE_P(Layouts, BulletinNodes,
                         testing::Values(Layout{"NamedByPath", false}, Layout{"LinkedIntoEachNode", true}),
                         test_support::caseName);

}  // namespace
