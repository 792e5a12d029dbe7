// The top ten attacked as a hostile host would, with the real door: a door stopped
// while it holds the top-ten lock, kills at each step that writes the bulletins (over
// the old files in place, and by rename), file-size limits, the temporary files a
// killed door leaves, and the question file copied over during a game. Whatever
// happens, each bulletin holds the old list whole or the new one, and every winner is
// in the list or in the sysop's line on standard error.
//
// strace injects the kills and the stop at the real program's system calls
// (`-e inject=SYSCALL:signal=KILL:when=N`): the program has no hook for them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <algorithm>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "bulletin_files.h"
#include "door_node.h"
#include "support/named_cases.h"
#include "support/temp_dir.h"

namespace {

using namespace bulletin_files;
using namespace std::chrono_literals;
using test_support::PrintTo;

const std::string congratulations = door_node::congratulations;
const std::string oldWinner = " 50% OLD WINNER" + std::string(22, '.') + "01-02-94";

// Where scripts/deps installs strace.
const std::string strace = "/usr/bin/strace";

bool haveStrace() { return access(strace.c_str(), X_OK) == 0; }

// The door run by strace: `action` ("signal=KILL", "signal=STOP") at the n-th call of
// `syscall`, and no other call traced.
void traceDoor(door_node::Options& options, const std::string& syscall, int n, const std::string& action) {
  options.wrapper = {strace, "-f", "-o", "/dev/null", "-e", "trace=" + syscall,
                     "-e", "inject=" + syscall + ":" + action + ":when=" + std::to_string(n)};
  // A sanitized build's leak check refuses to run under a tracer, and fails the exit.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  options.environment.emplace_back("ASAN_OPTIONS", std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0");
}

// The start of node `name`'s entry for a percentage.
std::string entryStart(int percentage, const std::string& name) {
  const std::string digits = std::to_string(percentage);
  return std::string(3 - digits.size(), ' ') + digits + "% " + name + std::string(30 - name.size(), '.') + "..";
}

// The list before the attack: one old winner and nine default lines.
std::vector<std::string> oldEntries() {
  std::vector<std::string> entries(10, defaultLine);
  entries[0] = oldWinner;
  return entries;
}

// What a bulletin holds: the old list, a new list (whole, with `winner` on top of the
// old one), or anything else.
enum class Held { oldList, newList, other };

Held heldBy(const std::string& bytes, bool colour, const std::string& winner) {
  std::vector<std::string> texts;
  const bool isWhole = colour ? wholeColourTexts(bytes, texts) : wholePlainTexts(bytes, texts);
  if (!isWhole) return Held::other;
  const std::vector<std::string> entries(texts.begin() + 2, texts.end());
  if (entries == oldEntries()) return Held::oldList;
  if (entries[0].starts_with(winner) && entries[1] == oldWinner) return Held::newList;
  return Held::other;
}

std::string describe(Held held) {
  return held == Held::oldList ? "old" : held == Held::newList ? "new" : "neither";
}

// A winner's door, played up to its quit and then left to finish.
class Winner {
 public:
  Winner(const fs::path& nodeDir, const std::string& name, int wrong, door_node::Options options) {
    door_node::prepareNode(nodeDir, name);
    options.errors = errors_.writeEnd();
    door_ = std::make_unique<door_node::DoorProcess>(nodeDir, options);
    errors_.closeWriteEnd();
    played_ = door_->started() && door_node::playAnswers(*door_, 20, wrong);
    if (played_) door_->type("q");
  }
  bool played() const { return played_; }
  pid_t pid() const { return door_->pid(); }

  // The run to its end (the pause after the list, or the colour question of a caller
  // who did not get in, answered); the exit code.
  int finish(std::chrono::milliseconds deadline = test_support::hostDeadline) {
    const std::string got = door_->readThroughFirst({door_node::enterPause, door_node::colourQuestion}, deadline);
    if (got.ends_with(door_node::enterPause)) door_->type("\r");
    if (got.ends_with(door_node::colourQuestion)) door_->type("n");
    door_->readToTheEnd();
    const int exitCode = door_->waitForExit();
    errorText_ = test_support::readToEnd(errors_.readEnd());
    return exitCode;
  }
  bool congratulated() const { return door_->transcript().find(congratulations) != std::string::npos; }
  // The door's standard error, once it has finished.
  const std::string& errors() const { return errorText_; }

 private:
  test_support::Pipe errors_;
  std::unique_ptr<door_node::DoorProcess> door_;
  bool played_ = false;
  std::string errorText_;
};

// The hidden temporary files of replacements in `directory`.
std::vector<std::string> temporaries(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".quandrel-") != std::string::npos) names.push_back(name);
  }
  return names;
}

// The door that strace (process `tracer`) runs, once it has stopped; -1 if it did not.
pid_t stoppedChildOf(pid_t tracer, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    std::ifstream children("/proc/" + std::to_string(tracer) + "/task/" + std::to_string(tracer) + "/children");
    pid_t child = -1;
    if (children >> child) {
      std::ifstream status("/proc/" + std::to_string(child) + "/status");
      for (std::string line; std::getline(status, line);) {
        if (line.starts_with("State:") && (line.find("(stopped)") != std::string::npos ||
                                           line.find("(tracing stop)") != std::string::npos)) {
          return child;
        }
      }
    }
    std::this_thread::sleep_for(10ms);
  }
  return -1;
}

unsigned long long startTimeOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  std::istringstream fields(text.substr(text.rfind(')') + 1));
  std::string field;
  for (int number = 3; number <= 22; ++number) fields >> field;
  return std::stoull(field);
}

class BulletinAttacks : public testing::Test {
 protected:
  void SetUp() override {
    shared_ = dir_.file("shared");
    fs::create_directories(shared_);
  }
  // The shared bulletins with the old list in them.
  void writeOldPair(const std::string& plainName, const std::string& colourName) const {
    std::ofstream(shared_ / plainName, std::ios::binary) << plainBulletin(oldEntries());
    std::ofstream(shared_ / colourName, std::ios::binary) << colourBulletin(oldEntries());
  }
  // A door that writes the shared bulletins as BULL.BBS and BULL.CLR.
  door_node::Options byPath() const {
    door_node::Options options;
    options.arguments = {"/P", "C:\\BULL"};
    options.environment = {{"QUANDREL_DRIVE_C", shared_.string()}};
    return options;
  }
  // A node whose ZXQUANDR.TOP and ZXQUANDR.CLR are hard links to the shared ones: the
  // door writes them in place.
  fs::path hardLinkedNode(const std::string& name) const {
    writeOldPair("ZXQUANDR.TOP", "ZXQUANDR.CLR");
    const fs::path node = dir_.file(name);
    fs::create_directories(node);
    fs::create_hard_link(shared_ / "ZXQUANDR.TOP", node / "ZXQUANDR.TOP");
    fs::create_hard_link(shared_ / "ZXQUANDR.CLR", node / "ZXQUANDR.CLR");
    return node;
  }

  TempDir dir_;
  fs::path shared_;
};

// A door stopped while it holds the top-ten lock (at its first fsync, with both new
// bulletins written) for longer than the others wait: they enter no one and
// congratulate no one, and each tells the sysop its winner; the stopped door, let go,
// puts its own winner in. Every winner is in the list or in a sysop's line.
TEST_F(BulletinAttacks, ALockHolderStoppedPastTheBoundLosesNoWinner) {
  if (!haveStrace()) GTEST_SKIP() << "strace is not installed (scripts/deps installs it)";
  writeOldPair("BULL.BBS", "BULL.CLR");
  door_node::Options stalledOptions = byPath();
  traceDoor(stalledOptions, "fsync", 1, "signal=STOP");
  Winner stalled(dir_.file("stalled"), "STALLED NODE", 0, stalledOptions);
  ASSERT_TRUE(stalled.played());
  const pid_t stalledDoor = stoppedChildOf(stalled.pid(), 10s);
  ASSERT_GT(stalledDoor, 0) << "the door never stopped at its first fsync";
  Winner nodeA(dir_.file("a"), "NODE A", 1, byPath());
  Winner nodeB(dir_.file("b"), "NODE B", 2, byPath());
  ASSERT_TRUE(nodeA.played());
  ASSERT_TRUE(nodeB.played());
  EXPECT_EQ(nodeA.finish(25s), 0);
  EXPECT_EQ(nodeB.finish(25s), 0);
  EXPECT_EQ(heldBy(readAll(shared_ / "BULL.BBS"), false, ""), Held::oldList) << "nothing written without the lock";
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
  };
  for (const Lost& lost : {Lost{&nodeA, "NODE A", 95}, Lost{&nodeB, "NODE B", 90}}) {
    const std::string& errors = lost.winner->errors();
    EXPECT_FALSE(lost.winner->congratulated()) << lost.name;
    EXPECT_NE(errors.find("quandrel: top ten: " + lost.name + ", " + std::to_string(lost.percentage) + "% on "),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("was not entered (another program kept the list busy for 10 seconds)"), std::string::npos)
        << errors;
    EXPECT_NE(errors.find("\"" + entryStart(lost.percentage, lost.name)), std::string::npos)
        << "the line to put in by hand: " << errors;
  }
}

struct KillCase {
  const char* name;
  const char* syscall;  // empty: no kill
  int call;             // the call that is killed, from 1
  bool splitsThePair;   // a kill here may leave a new plain file beside the old colour file
};

enum class InPlaceLayout { hardLinks, lockedDirectory };

class InPlaceKill : public BulletinAttacks,
                    public testing::WithParamInterface<std::tuple<InPlaceLayout, KillCase>> {
 protected:
  // The node directory of a door that cannot add files to it, with its bulletins in it
  // (the test's `shared_` is then the node itself). As root the door runs as nobody.
  fs::path lockedNode(door_node::Options& options) {
    shared_ = dir_.file("locked");
    door_node::prepareNode(shared_, "KILLED NODE");
    writeOldPair("ZXQUANDR.TOP", "ZXQUANDR.CLR");
    for (const char* name : {"ZXQUANDR.TOP", "ZXQUANDR.CLR"}) fs::permissions(shared_ / name, fs::perms::all);
    fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
    fs::permissions(shared_, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec |
                                 fs::perms::group_read | fs::perms::group_exec);
    if (geteuid() == 0) {
      options.beforeExec = [] {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(120);
      };
    } else {
      fs::permissions(shared_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
    }
    return shared_;
  }
  void TearDown() override {
    if (fs::exists(dir_.file("locked"))) fs::permissions(dir_.file("locked"), fs::perms::owner_all);
  }
};

// Bulletins the door cannot replace whole (hard-linked ones, or in a directory that
// takes no new files) are written over in place: a kill at any step leaves each of them
// with the old list whole or the new one, and the sysop was told at the start.
TEST_P(InPlaceKill, LeavesEachBulletinOldOrNew) {
  const auto& [layout, kill] = GetParam();
  if (*kill.syscall != '\0' && !haveStrace()) GTEST_SKIP() << "strace is not installed (scripts/deps installs it)";
  door_node::Options options;
  const fs::path node = layout == InPlaceLayout::hardLinks ? hardLinkedNode("node") : lockedNode(options);
  if (*kill.syscall != '\0') traceDoor(options, kill.syscall, kill.call, "signal=KILL");
  Winner winner(node, "KILLED NODE", 0, options);
  ASSERT_TRUE(winner.played()) << winner.errors();
  const int exitCode = winner.finish();
  const std::string entry = entryStart(100, "KILLED NODE");
  const Held plain = heldBy(readAll(shared_ / "ZXQUANDR.TOP"), false, entry);
  const Held colour = heldBy(readAll(shared_ / "ZXQUANDR.CLR"), true, entry);
  EXPECT_NE(plain, Held::other) << readAll(shared_ / "ZXQUANDR.TOP");
  EXPECT_NE(colour, Held::other) << readAll(shared_ / "ZXQUANDR.CLR");
  if (layout == InPlaceLayout::hardLinks) {
    EXPECT_EQ(fs::hard_link_count(shared_ / "ZXQUANDR.TOP"), 2u);
    EXPECT_EQ(fs::hard_link_count(shared_ / "ZXQUANDR.CLR"), 2u);
  }
  const std::string why = layout == InPlaceLayout::hardLinks ? "hard links" : "takes no new files";
  EXPECT_NE(winner.errors().find("ZXQUANDR.TOP: the top ten will be written over this file in place"),
            std::string::npos)
      << "the sysop is told at the start\n" << winner.errors();
  EXPECT_NE(winner.errors().find(why), std::string::npos) << winner.errors();
  if (*kill.syscall == '\0') {
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(winner.congratulated());
    EXPECT_EQ(plain, Held::newList);
    EXPECT_EQ(colour, Held::newList);
  } else {
    EXPECT_EQ(exitCode, 128 + SIGKILL);
    EXPECT_TRUE(plain == colour || kill.splitsThePair) << describe(plain) << " plain, " << describe(colour) << " colour";
  }
}

void PrintTo(InPlaceLayout layout, std::ostream* os) {
  *os << (layout == InPlaceLayout::hardLinks ? "hard links" : "locked directory");
}

std::string inPlaceCaseName(const testing::TestParamInfo<std::tuple<InPlaceLayout, KillCase>>& info) {
  return std::string(std::get<0>(info.param) == InPlaceLayout::hardLinks ? "HardLinks" : "LockedDirectory") +
         std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(
    Steps, InPlaceKill,
    testing::Combine(testing::Values(InPlaceLayout::hardLinks, InPlaceLayout::lockedDirectory),
                     testing::Values(KillCase{"NoKill", "", 0, false}, KillCase{"FirstReserve", "fallocate", 1, false},
                                     KillCase{"SecondReserve", "fallocate", 2, false},
                                     KillCase{"FirstWrite", "pwrite64", 1, false},
                                     KillCase{"SecondWrite", "pwrite64", 2, true},
                                     KillCase{"FirstSync", "fsync", 1, true},
                                     KillCase{"SecondSync", "fsync", 2, false})),
    inPlaceCaseName);

class RenameKill : public BulletinAttacks, public testing::WithParamInterface<KillCase> {};

// Bulletins replaced by rename: a kill anywhere in the commit leaves the old pair or the
// new pair, but for a kill between the two renames; the temporary files a kill leaves
// are removed by the next door that writes the bulletins, which keeps every winner.
TEST_P(RenameKill, LeavesTheOldPairOrTheNewAndTheNextDoorClearsUp) {
  if (!haveStrace()) GTEST_SKIP() << "strace is not installed (scripts/deps installs it)";
  const KillCase& kill = GetParam();
  writeOldPair("BULL.BBS", "BULL.CLR");
  door_node::Options options = byPath();
  traceDoor(options, kill.syscall, kill.call, "signal=KILL");
  Winner killed(dir_.file("killed"), "KILLED NODE", 0, options);
  ASSERT_TRUE(killed.played());
  const int exitCode = killed.finish();
  // No O_TMPFILE on this file system: the files are named from the start, never linked.
  if (std::string_view(kill.syscall) != "linkat") {
    EXPECT_EQ(exitCode, 128 + SIGKILL);
  }
  const std::string entry = entryStart(100, "KILLED NODE");
  const Held plain = heldBy(readAll(shared_ / "BULL.BBS"), false, entry);
  const Held colour = heldBy(readAll(shared_ / "BULL.CLR"), true, entry);
  EXPECT_NE(plain, Held::other) << readAll(shared_ / "BULL.BBS");
  EXPECT_NE(colour, Held::other) << readAll(shared_ / "BULL.CLR");
  EXPECT_TRUE(plain == colour || (kill.splitsThePair && plain == Held::newList))
      << describe(plain) << " plain, " << describe(colour) << " colour";

  Winner next(dir_.file("next"), "NEXT NODE", 1, byPath());
  ASSERT_TRUE(next.played());
  EXPECT_EQ(next.finish(), 0);
  EXPECT_TRUE(next.congratulated());
  std::vector<std::string> plainTexts;
  std::vector<std::string> colourTexts;
  ASSERT_TRUE(wholePlainTexts(readAll(shared_ / "BULL.BBS"), plainTexts));
  ASSERT_TRUE(wholeColourTexts(readAll(shared_ / "BULL.CLR"), colourTexts));
  EXPECT_EQ(plainTexts, colourTexts);
  EXPECT_NE(std::find_if(plainTexts.begin(), plainTexts.end(),
                         [](const std::string& text) { return text.starts_with(entryStart(95, "NEXT NODE")); }),
            plainTexts.end());
  EXPECT_EQ(temporaries(shared_), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Steps, RenameKill,
    testing::Values(KillCase{"FirstSync", "fsync", 1, false}, KillCase{"SecondSync", "fsync", 2, false},
                    KillCase{"FirstLink", "linkat", 1, false}, KillCase{"SecondLink", "linkat", 2, false},
                    KillCase{"FirstRename", "rename", 1, false}, KillCase{"SecondRename", "rename", 2, true}),
    test_support::caseName);

struct LimitCase {
  const char* name;
  rlim_t bytes;
  bool inPlace;
};

class SizeLimit : public BulletinAttacks, public testing::WithParamInterface<LimitCase> {};

// A file-size limit below a bulletin's size (ulimit -f): no bulletin is cut or emptied,
// both keep the old list, and the winner is in the sysop's line.
TEST_P(SizeLimit, KeepsTheOldPairAndTellsTheSysop) {
  const LimitCase& limit = GetParam();
  door_node::Options options;
  fs::path node = dir_.file("node");
  std::string plainName = "BULL.BBS";
  std::string colourName = "BULL.CLR";
  if (limit.inPlace) {
    node = hardLinkedNode("node");
    plainName = "ZXQUANDR.TOP";
    colourName = "ZXQUANDR.CLR";
  } else {
    writeOldPair(plainName, colourName);
    options = byPath();
  }
  const rlim_t bytes = limit.bytes;
  options.beforeExec = [bytes] {
    const struct rlimit fileSize {bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &fileSize);
  };
  Winner winner(node, "LIMITED NODE", 0, options);
  ASSERT_TRUE(winner.played());
  EXPECT_EQ(winner.finish(), 0);
  EXPECT_FALSE(winner.congratulated());
  EXPECT_EQ(readAll(shared_ / plainName), plainBulletin(oldEntries()));
  EXPECT_EQ(readAll(shared_ / colourName), colourBulletin(oldEntries()));
  EXPECT_NE(winner.errors().find("top ten: LIMITED NODE, 100% on "), std::string::npos) << winner.errors();
  EXPECT_NE(winner.errors().find("was not entered (DOS error 39 on "), std::string::npos) << winner.errors();
  EXPECT_EQ(temporaries(shared_), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Limits, SizeLimit,
                         testing::Values(LimitCase{"NothingRenamed", 0, false}, LimitCase{"HalfRenamed", 512, false},
                                         LimitCase{"NothingInPlace", 0, true}, LimitCase{"HalfInPlace", 512, true}),
                         test_support::caseName);

// The temporary files of a door that died are removed by the next door that writes the
// bulletins: one whose process has ended, and one whose process id now belongs to
// another process (its start time differs). A running node's is kept.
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
      ".BULL.CLR.quandrel-" + self + "-" + std::to_string(selfStart + 1) + "-2",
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
  door_node::DoorProcess door(node, {});
  ASSERT_TRUE(door.started());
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
