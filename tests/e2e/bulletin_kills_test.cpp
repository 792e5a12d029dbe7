// Kills at each step that writes the bulletins, over the old files in place and by
// rename, and file-size limits, with the real door: whatever happens, each bulletin
// holds the old list whole or the new one, and a winner not entered is in the sysop's
// line on standard error.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "bulletin_attack.h"
#include "support/named_cases.h"

namespace {

using namespace bulletin_attack;
using test_support::PrintTo;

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

// rename() is the rename call on x86-64 but renameat on arm64, which has no rename, and
// a program run by qemu-user makes whichever call the host has for it: the kill is set
// on all three, and the program makes only one of them.
constexpr const char* renameCalls = "rename,renameat,renameat2";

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
                    KillCase{"FirstRename", renameCalls, 1, false}, KillCase{"SecondRename", renameCalls, 2, true}),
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


}  // namespace
