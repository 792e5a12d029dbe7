// The top ten attacked as a hostile host would, with the real door: a door stopped
// while it holds the top-ten lock, the temporary files a killed door leaves, and the
// question file copied over during a game. Every winner is in the list or in the
// sysop's line on standard error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "bulletin_attack.h"

namespace {

using namespace bulletin_attack;
using namespace std::chrono_literals;

// A door stopped while it holds the top-ten lock (at its first fsync, with both new
// bulletins written) for longer than the others wait: they enter no one and
// congratulate no one, and each tells the sysop its winner; the stopped door, let go,
// puts its own winner in. Every winner is in the list or in a sysop's line.
TEST_F(BulletinAttacks, ALockHolderStoppedPastTheBoundLosesNoWinner) {
  if (!haveStrace()) GTEST_SKIP() << "strace is not installed (scripts/deps installs it)";
  writeOldPair("BULL.BBS", "BULL.CLR");
  door_node::Options stalledOptions = byPath();
  const fs::path trace = dir_.file("stalled.trace");
  traceDoor(stalledOptions, "fsync", 1, "signal=STOP", trace.string());
  // A group of its own, tied to the session through this test: were the test's group
  // orphaned while the door is stopped (the shell that started the run ends), the
  // kernel would wake the door with SIGHUP and SIGCONT.
  stalledOptions.beforeExec = [] { setpgid(0, 0); };
  Winner stalled(dir_.file("stalled"), "STALLED NODE", 0, stalledOptions);
  ASSERT_TRUE(stalled.played());
  const pid_t stalledDoor = stoppedChildOf(stalled.pid(), trace, 10s);
  ASSERT_GT(stalledDoor, 0) << "the door never stopped at its first fsync";
  Winner nodeA(dir_.file("a"), "NODE A", 1, byPath());
  Winner nodeB(dir_.file("b"), "NODE B", 2, byPath());
  ASSERT_TRUE(nodeA.played());
  ASSERT_TRUE(nodeB.played());
  EXPECT_EQ(nodeA.finish(25s), 0);
  EXPECT_EQ(nodeB.finish(25s), 0);
  EXPECT_EQ(heldBy(readAll(shared_ / "BULL.BBS"), false, ""), Held::oldList) << "nothing written without the lock; what strace saw of the stalled door:\n" << readAll(trace);
  kill(stalledDoor, SIGCONT);
  EXPECT_EQ(stalled.finish(), 0);

  EXPECT_TRUE(stalled.congratulated());
  const std::string stalledEntry = entryStart(100, "STALLED NODE");
  EXPECT_EQ(heldBy(readAll(shared_ / "BULL.BBS"), false, stalledEntry), Held::newList) << readAll(shared_ / "BULL.BBS");
  EXPECT_EQ(heldBy(readAll(shared_ / "BULL.CLR"), true, stalledEntry), Held::newList);
  struct Lost {
    const Winner* winner;
    std::string name;
    int percentage;
    fs::path node;
  };
  for (const Lost& lost : {Lost{&nodeA, "NODE A", 95, dir_.file("a")}, Lost{&nodeB, "NODE B", 90, dir_.file("b")}}) {
    const std::string& errors = lost.winner->errors();
    EXPECT_NE(readAll(lost.node / "ZXQUANDR.LOG").find("\twarning\ttop ten: " + lost.name + ", "), std::string::npos)
        << "in the call log too: " << readAll(lost.node / "ZXQUANDR.LOG");
    EXPECT_FALSE(lost.winner->congratulated()) << lost.name;
    EXPECT_NE(errors.find("quandrel: warning: top ten: " + lost.name + ", " + std::to_string(lost.percentage) + "% on "),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("was not entered (another program kept the list busy for 10 seconds)"), std::string::npos)
        << errors;
    EXPECT_NE(errors.find("\"" + entryStart(lost.percentage, lost.name)), std::string::npos)
        << "the line to put in by hand: " << errors;
  }
}

// The temporary files of a door that died are removed by the next door that writes the
// bulletins: one whose process has ended, and one whose process id now belongs to
// another process (its start time differs by more than a tick). A running node's is kept.
TEST_F(BulletinAttacks, StaleTemporariesAreRemovedALiveNodesKept) {
  writeOldPair("BULL.BBS", "BULL.CLR");
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  ASSERT_GT(ended, 0);
  waitpid(ended, nullptr, 0);
  const std::string self = std::to_string(getpid());
  const unsigned long long selfStart = startTimeOf(getpid());
  const std::string live = ".BULL.BBS.quandrel-" + self + "-" + std::to_string(selfStart) + "-1";
  const std::vector<std::string> stale = {
      ".BULL.BBS.quandrel-" + std::to_string(ended) + "-" + std::to_string(selfStart) + "-1",
      ".BULL.CLR.quandrel-" + self + "-" + std::to_string(selfStart + 100) + "-2",
      ".BULL.CLR.quandrel-" + std::to_string(ended) + "-3"};
  for (const std::string& name : stale) std::ofstream(shared_ / name) << "half a list";
  std::ofstream(shared_ / live) << "a list being written";
  Winner winner(dir_.file("node"), "NODE", 0, byPath());
  ASSERT_TRUE(winner.played());
  EXPECT_EQ(winner.finish(), 0);
  EXPECT_TRUE(winner.congratulated());
  EXPECT_EQ(temporaries(shared_), std::vector<std::string>{live});
}

// The sysop copies a new question file over the old one (cp, which empties it first
// and then writes it) again and again while a caller plays: the game goes on.
TEST_F(BulletinAttacks, TheQuestionFileCopiedOverDuringAGameDropsNoCaller) {
  const fs::path node = dir_.file("node");
  door_node::prepareNode(node, "PLAYER");
  const std::string questions = readAll(node / "ZXQUANDR.DAT");
  std::atomic<bool> stop{false};
  std::atomic<int> copies{0};
  // The door first: a child forked beside a running thread can hang before its exec.
  door_node::DoorProcess door(node, {});
  ASSERT_TRUE(door.started());
  std::thread copier([&] {
    const std::size_t half = questions.size() / 2;
    while (!stop.load()) {
      const int fd = open((node / "ZXQUANDR.DAT").c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
      if (fd == -1) break;
      std::this_thread::sleep_for(2ms);  // empty, as cp leaves it before its first write
      bool written = write(fd, questions.data(), half) == static_cast<ssize_t>(half);
      std::this_thread::sleep_for(1ms);
      written = written && write(fd, questions.data() + half, questions.size() - half) ==
                               static_cast<ssize_t>(questions.size() - half);
      close(fd);
      if (written) ++copies;
      std::this_thread::sleep_for(1ms);
    }
  });
  const bool played = door_node::playAnswers(door, 25, 0);
  door.type("q");
  door.readThrough(door_node::enterPause);
  door.type("\r");
  door.readToTheEnd();
  const int exitCode = door.waitForExit();
  stop.store(true);
  copier.join();
  EXPECT_TRUE(played) << door.transcript();
  EXPECT_EQ(exitCode, 0) << door.transcript();
  EXPECT_EQ(door.transcript().find("Fatal"), std::string::npos);
  EXPECT_GT(copies.load(), 10);
}

}  // namespace
