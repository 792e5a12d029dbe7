// The real door's hard ends: a kill in the middle of writing the bulletins, a full
// file system and a file-size limit while the winner is written, end signals at the
// answer prompt, and files that are not files (FIFOs) where the door expects its own.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "door_node.h"
#include "support/child_process.h"
#include "support/door_texts.h"
#include "support/named_cases.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using test_support::PrintTo;

using door_texts::banner;
const std::string title = "             - Top Ten Review -";
const std::string defaultLine = "  0% .................YOUR NAME COULD BE HERE";
const std::string oldEntry = " 50% OLD WINNER......................01-02-94";

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string oldPlain() {
  std::string bytes = banner + "\r\n" + title + "\r\n" + oldEntry + "\r\n";
  for (int i = 0; i < 9; ++i) bytes += defaultLine + "\r\n";
  return bytes;
}

std::string oldColour() {
  std::string bytes;
  std::size_t at = 0;
  const std::string plain = oldPlain();
  while (at < plain.size()) {
    const std::size_t end = plain.find("\r\n", at);
    bytes += "\x1b[31;40;1m" + plain.substr(at, end - at) + "\x1b[0;40m\r\n";
    at = end + 2;
  }
  return bytes;
}

// A bulletin directory with the old lists in it, and a node that names it by /P.
struct WinnerRun {
  fs::path node;
  fs::path bulletins;
  door_node::Options options;

  WinnerRun(const TempDir& dir, const fs::path& bulletinDirectory) : node(dir.file("node")), bulletins(bulletinDirectory) {
    door_node::prepareNode(node, "NEW WINNER");
    fs::create_directories(bulletins);
    std::ofstream(bulletins / "BULL.BBS", std::ios::binary) << oldPlain();
    std::ofstream(bulletins / "BULL.CLR", std::ios::binary) << oldColour();
    options.arguments = {"/P", "C:\\BULL"};
    options.environment = {{"QUANDREL_DRIVE_C", bulletins.string()}};
  }
  fs::path plain() const { return bulletins / "BULL.BBS"; }
  fs::path colour() const { return bulletins / "BULL.CLR"; }
};

// How long a winning door takes from the caller's last key to the congratulations,
// which it sends once both bulletins are written: the window the kills aim at.
std::chrono::microseconds timeToWriteTheWinner(const TempDir& dir) {
  WinnerRun run(dir, dir.file("calibration"));
  door_node::DoorProcess door(run.node, run.options);
  if (!door_node::playAnswers(door, 20, 0)) return std::chrono::microseconds(5000);
  const auto start = std::chrono::steady_clock::now();
  door.type("q");
  door.readThrough(door_node::congratulations);
  const auto taken = std::chrono::steady_clock::now() - start;
  return std::chrono::duration_cast<std::chrono::microseconds>(taken);
}

TEST(DoorHardEnd, AFileSizeLimitKeepsTheOldListAndTheRunEndsNormally) {
  TempDir dir;
  WinnerRun run(dir, dir.file("bulletins"));
  run.options.beforeExec = [] {
    const rlimit limit{100, 100};
    setrlimit(RLIMIT_FSIZE, &limit);
  };
  door_node::DoorProcess door(run.node, run.options);
  ASSERT_TRUE(door.started());
  bool congratulated = true;
  // The colour question is not asked again: a failed write is not the caller's to see,
  // the list as it stands is shown with the colour question as after a game that did
  // not qualify, and nobody answers that one (it times out in 45 s): answer it.
  ASSERT_TRUE(door_node::playAnswers(door, 20, 0));
  door.type("q");
  const std::string rest = door.readThrough(door_node::colourQuestion);
  congratulated = rest.find(door_node::congratulations) != std::string::npos;
  door.type("n");
  door.readToTheEnd();
  EXPECT_EQ(door.waitForExit(), 0) << "not killed by SIGXFSZ, no fatal error";
  EXPECT_FALSE(congratulated);
  EXPECT_NE(rest.find(oldEntry), std::string::npos) << "the list as it stands: " << rest;
  EXPECT_EQ(readAll(run.plain()), oldPlain());
  EXPECT_EQ(readAll(run.colour()), oldColour());
  EXPECT_NE(door.transcript().find(door_texts::thanks), std::string::npos);
}

// A private mount namespace with a small tmpfs in it, filled to the last byte; the
// door runs inside. Skipped where the host lets no process have one.
TEST(DoorHardEnd, AFullFileSystemKeepsTheOldListAndTheRunEndsNormally) {
  TempDir dir;
  const fs::path mountPoint = dir.file("small");
  fs::create_directories(mountPoint);
  const std::string seen = test_support::inChildProcess([&]() -> std::string {
    const int flags = getuid() == 0 ? CLONE_NEWNS : CLONE_NEWNS | CLONE_NEWUSER;
    if (unshare(flags) != 0) return "skip: no mount namespace";
    if (flags & CLONE_NEWUSER) {
      std::ofstream("/proc/self/setgroups") << "deny";
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return "skip: mounts not private";
    if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0) return "skip: no tmpfs";
    WinnerRun run(dir, mountPoint);
    {
      std::ofstream filler(mountPoint / "FILLER", std::ios::binary);
      const std::string block(1024, 'f');
      while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) filler.flush();
    }
    door_node::DoorProcess door(run.node, run.options);
    if (!door_node::playAnswers(door, 20, 0)) return "no game: " + door.transcript();
    door.type("q");
    const std::string rest = door.readThrough(door_node::colourQuestion);
    door.type("n");
    door.readToTheEnd();
    const int code = door.waitForExit();
    std::string result = "exit " + std::to_string(code);
    if (rest.find(door_node::congratulations) != std::string::npos) result += ", congratulated";
    if (readAll(run.plain()) != oldPlain()) result += ", plain file changed";
    if (readAll(run.colour()) != oldColour()) result += ", colour file changed";
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(mountPoint)) names.insert(entry.path().filename().string());
    if (names != std::set<std::string>{"BULL.BBS", "BULL.CLR", "FILLER"}) result += ", stray files";
    return result;
  });
  if (seen.starts_with("skip: ")) GTEST_SKIP() << seen;
  EXPECT_EQ(seen, "exit 0");
}

// Kills `pid` at the first change in `directory` (a file written, made or renamed
// there): the middle of the door's writing, as near as a watcher gets.
class KillAtFirstChange {
 public:
  KillAtFirstChange(const fs::path& directory, pid_t pid) : pid_(pid) {
    watch_ = inotify_init1(IN_CLOEXEC);
    inotify_add_watch(watch_, directory.c_str(), IN_MODIFY | IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE);
    killer_ = std::thread([this] {
      char events[4096];
      if (read(watch_, events, sizeof events) > 0) ::kill(pid_, SIGKILL);
    });
  }
  ~KillAtFirstChange() {
    ::kill(pid_, SIGKILL);  // should nothing have changed, the thread still ends
    close(watch_);
    killer_.join();
  }
  KillAtFirstChange(const KillAtFirstChange&) = delete;
  KillAtFirstChange& operator=(const KillAtFirstChange&) = delete;

 private:
  pid_t pid_;
  int watch_ = -1;
  std::thread killer_;
};

// The door is killed while it puts the winner into the list, every other time at the
// first change in the bulletins' directory and else at a random moment after the last
// answer: each bulletin is whole, the old list or the new one.
// QUANDREL_KILL_ROUNDS sets how many kills (12 by default).
TEST(DoorHardEnd, AKillWhileTheWinnerIsWrittenLeavesEachFileWholeOldOrNew) {
  const char* setting = std::getenv("QUANDREL_KILL_ROUNDS");
  const int kills = setting != nullptr && std::atoi(setting) > 0 ? std::atoi(setting) : 12;
  std::mt19937 random(12345);
  TempDir calibration;
  const auto window = timeToWriteTheWinner(calibration);
  int bothOld = 0, plainNewColourOld = 0, bothNew = 0, strays = 0;
  for (int kill = 0; kill < kills; ++kill) {
    TempDir dir;
    WinnerRun run(dir, dir.file("bulletins"));
    door_node::DoorProcess door(run.node, run.options);
    ASSERT_TRUE(door.started());
    ASSERT_TRUE(door_node::playAnswers(door, 20, 0));
    if (kill % 2 == 0) {
      KillAtFirstChange killer(run.bulletins, door.pid());
      door.type("q");
      EXPECT_EQ(door.waitForExit(), 128 + SIGKILL);
    } else {
      door.type("q");
      std::this_thread::sleep_for(std::chrono::microseconds(random() % (window.count() * 3 / 2 + 1)));
      ::kill(door.pid(), SIGKILL);
      EXPECT_EQ(door.waitForExit(), 128 + SIGKILL);
    }
    const std::string plain = readAll(run.plain());
    const std::string colour = readAll(run.colour());
    const bool plainNew = plain != oldPlain();
    const bool colourNew = colour != oldColour();
    if (plainNew) {
      EXPECT_NE(plain.find("100% NEW WINNER"), std::string::npos) << plain;
      EXPECT_EQ(plain.size(), oldPlain().size()) << "twelve lines of 45 characters";
    }
    if (colourNew) {
      EXPECT_TRUE(plainNew) << "the colour file is never newer than the plain one";
      EXPECT_NE(colour.find("100% NEW WINNER"), std::string::npos) << colour;
      EXPECT_EQ(std::count(colour.begin(), colour.end(), '\n'), 12);
      EXPECT_TRUE(colour.ends_with("\x1b[0;40m\r\n"));
    }
    bothOld += !plainNew && !colourNew;
    plainNewColourOld += plainNew && !colourNew;
    bothNew += plainNew && colourNew;
    // A kill between giving the new file its temporary name and the rename (a few
    // microseconds) may leave that name; it is counted, not an error.
    for (const auto& entry : fs::directory_iterator(run.bulletins)) {
      const std::string name = entry.path().filename().string();
      if (name != "BULL.BBS" && name != "BULL.CLR") ++strays;
    }
  }
  std::printf("[ figures  ] %d kills (half at the first change, half within %lld us): both old %d, "
              "plain new and colour old %d, both new %d; temporary files left %d\n",
              kills, static_cast<long long>(window.count() * 3 / 2), bothOld, plainNewColourOld, bothNew, strays);
}

struct EndSignalCase {
  const char* name;
  int signalNumber;
  int exitCode;
};

class DoorEndSignal : public testing::TestWithParam<EndSignalCase> {};

// SIGHUP is what a front end sends when the caller drops: the run ends as a lost
// carrier does, with 0, after the exit procedure.
TEST_P(DoorEndSignal, AtTheAnswerPromptEndsTheRunWithItsCode) {
  TempDir dir;
  door_node::prepareNode(dir.path(), "SIGNALLED CALLER");
  door_node::DoorProcess door(dir.path(), {});
  ASSERT_TRUE(door.started());
  ASSERT_TRUE(door_node::playAnswers(door, 0, 0));
  ASSERT_EQ(::kill(door.pid(), GetParam().signalNumber), 0);
  EXPECT_EQ(door.waitForExit(std::chrono::seconds(10)), GetParam().exitCode);
}

INSTANTIATE_TEST_SUITE_P(Signals, DoorEndSignal,
                         testing::Values(EndSignalCase{"Hangup", SIGHUP, 0},
                                         EndSignalCase{"Term", SIGTERM, 128 + SIGTERM},
                                         EndSignalCase{"Interrupt", SIGINT, 128 + SIGINT}),
                         test_support::caseName);

// A FIFO where the door expects one of its files: the door never waits in the open;
// it takes the FIFO for a file it cannot open and goes on as for a missing one.
struct FifoCase {
  const char* name;
  const char* file;
  int exitCode;        // 1: the run cannot start without that file
  bool colourAsked;    // the start-up list is shown (with its colour question)
};

class DoorFifo : public testing::TestWithParam<FifoCase> {};

TEST_P(DoorFifo, IsRefusedAtOnceAndTheRunGoesOnAsWithoutTheFile) {
  TempDir dir;
  door_node::prepareNode(dir.path(), "FIFO CALLER");
  fs::remove(dir.file(GetParam().file));
  ASSERT_EQ(mkfifo(dir.file(GetParam().file).c_str(), 0666), 0);
  door_node::DoorProcess door(dir.path(), {});
  ASSERT_TRUE(door.started());
  if (GetParam().exitCode == 0) {
    ASSERT_TRUE(door_node::playAnswers(door, 1, 0, GetParam().colourAsked)) << door.transcript();
    door.type("q");
    door.readToTheEnd();
    EXPECT_NE(door.transcript().find(door_texts::thanks), std::string::npos) << door.transcript();
  }
  EXPECT_EQ(door.waitForExit(std::chrono::seconds(10)), GetParam().exitCode) << door.transcript();
  struct stat status {};
  ASSERT_EQ(stat(dir.file(GetParam().file).c_str(), &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode)) << "nothing was put in its place";
}

INSTANTIATE_TEST_SUITE_P(Files, DoorFifo,
                         testing::Values(FifoCase{"QuestionFile", "ZXQUANDR.DAT", 1, true},
                                         FifoCase{"DropFile", "ZXDOORS.DAT", 1, true},
                                         FifoCase{"TimeLimits", "ZXQUANDR.LMT", 0, true},
                                         FifoCase{"TopTenFile", "ZXQUANDR.TOP", 0, false}),
                         test_support::caseName);

}  // namespace
