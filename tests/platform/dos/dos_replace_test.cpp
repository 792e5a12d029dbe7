// Replacing a file whole: what readers see before and after the commit, what a
// failure leaves, links, permissions, the directory that takes no new file, and the
// locks that stay with the name.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <set>
#include <string>

#include "platform/dos/dos_files.h"
#include "platform/dos/dos_sharing.h"
#include "platform/dos/host_files.h"
#include "platform/platform.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using host_files::readFile;
using host_files::writeFile;

namespace {

// Both modes read, as their access bits are 0. They differ in sharing: 0x40 denies others nothing,
// 0x20 denies them writing.
constexpr uint8_t readDenyNone = 0x40;
constexpr uint8_t readDenyWrite = 0x20;
// Lies far behind the end of the short files used here, so the lock covers no text and does not
// depend on the length of the old or the new file.
constexpr uint32_t lockOffset = 0x7FFFFF00;

// A replacement goes through three steps: creating it gives a handle, writes fill the new text,
// and the commit puts it under the name and closes the handle. Closing the handle in any other way
// drops the text. The tests start from a LIST.TOP with old text and look at the name from the
// host's side between the steps.
class DosReplace : public ::testing::Test {
 protected:
  void SetUp() override { writeFile(dir.file("LIST.TOP"), "old list\r\n"); }
  // Closes the handles a failed test left behind, together with their locks and unfinished
  // replacements, so that the next test starts with an empty table.
  void TearDown() override { dos::closeAllFiles(); }

  int16_t replacement(const char* name) {
    int16_t handle = -1;
    EXPECT_EQ(platform::dosCreateReplacement(name, handle), 0) << name;
    return handle;
  }
  // Takes the length from the string, which must fit in 16 bits. An empty string would be a write
  // of no bytes, which cuts an ordinary file at its position. A write that does not fit shows in
  // the error, so the count is not compared.
  static void write(int16_t handle, const std::string& bytes) {
    uint16_t put = 0;
    EXPECT_EQ(platform::dosWrite(handle, bytes.data(), static_cast<uint16_t>(bytes.size()), put), 0);
  }
  // Reads from where the handle stands, so it gives the whole file only on a handle not read
  // before. The texts read back here are far shorter than the 200 bytes asked for.
  static std::string readAll(int16_t handle) {
    std::string bytes(200, '\0');
    uint16_t got = 0;
    EXPECT_EQ(platform::dosRead(handle, bytes.data(), 200, got), 0);
    bytes.resize(got);
    return bytes;
  }
  // Lists the names directly in one directory. Comparing the complete set is what reveals a
  // leftover temporary file.
  std::set<std::string> entries(const fs::path& directory) const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) names.insert(entry.path().filename().string());
    return names;
  }

  TempDir dir;
};

TEST_F(DosReplace, TheOldFileStaysWholeUntilTheCommitPutsTheNewOneInItsPlace) {
  int16_t reader = -1;
  ASSERT_EQ(platform::dosOpen("LIST.TOP", readDenyNone, reader), 0);
  // Asked for in lower case. The commit must still replace LIST.TOP itself and not add a second
  // name beside it, which the list of entries would show.
  const int16_t handle = replacement("list.top");
  write(handle, "new list, ");
  EXPECT_EQ(readFile(dir.file("LIST.TOP")), "old list\r\n");
  // A second write, since the old text has to stay for as long as the new one is unfinished, not
  // just until its first part has arrived.
  write(handle, "longer\r\n");
  EXPECT_EQ(readFile(dir.file("LIST.TOP")), "old list\r\n");
  EXPECT_EQ(entries(dir.path()), std::set<std::string>{"LIST.TOP"}) << "the new file has no name yet";
  EXPECT_EQ(platform::dosCommitReplacement(handle), 0);
  EXPECT_EQ(readFile(dir.file("LIST.TOP")), "new list, longer\r\n");
  EXPECT_EQ(entries(dir.path()), std::set<std::string>{"LIST.TOP"});
  // A reader that had the old file open goes on reading the old file, whole.
  EXPECT_EQ(readAll(reader), "old list\r\n");
  // The handle is closed by the commit.
  EXPECT_EQ(platform::dosClose(handle), 6);
}

TEST_F(DosReplace, AMissingFileAppearsOnlyWhole) {
  const int16_t handle = replacement("NEW.TOP");
  write(handle, "all of it");
  // There is no old file to keep here, so what matters is that the name does not exist at all
  // until the text is complete.
  EXPECT_FALSE(fs::exists(dir.file("NEW.TOP")));
  EXPECT_EQ(platform::dosCommitReplacement(handle), 0);
  EXPECT_EQ(readFile(dir.file("NEW.TOP")), "all of it");
}

TEST_F(DosReplace, AReplacementClosedWithoutItsCommitLeavesTheOldFileAndNothingElse) {
  const int16_t handle = replacement("LIST.TOP");
  write(handle, "half a li");
  // The close succeeds although it throws the text away; dropping a replacement is an ordinary way
  // to end it. closeAllFiles below must do the same, so that a program that ends early leaves no
  // half-written file.
  EXPECT_EQ(platform::dosClose(handle), 0);
  EXPECT_EQ(readFile(dir.file("LIST.TOP")), "old list\r\n");
  const int16_t second = replacement("LIST.TOP");
  write(second, "dropped at the end of the program");
  dos::closeAllFiles();
  EXPECT_EQ(readFile(dir.file("LIST.TOP")), "old list\r\n");
  EXPECT_EQ(entries(dir.path()), std::set<std::string>{"LIST.TOP"});
}

TEST_F(DosReplace, AReplacementThatLostAWriteIsNeverPutInPlace) {
  const std::string seen = test_support::inChildProcess([] {
    // Of the 130 bytes allowed the first write takes 128. The second has room for 2 of its 128 and
    // gives 39.
    test_support::limitFileSize(130);
    int16_t handle = -1;
    if (platform::dosCreateReplacement("LIST.TOP", handle) != 0) return std::string("no replacement");
    const std::string chunk(128, 'x');
    uint16_t put = 0;
    std::string result = std::to_string(platform::dosWrite(handle, chunk.data(), 128, put));
    result += " " + std::to_string(platform::dosWrite(handle, chunk.data(), 128, put));
    // A later write that fits changes nothing: data were lost on the way.
    int32_t position = 0;
    platform::dosSeek(handle, 0, 0, position);
    result += " " + std::to_string(platform::dosWrite(handle, "y", 1, put));
    // The handle remembers the lost bytes. Even though the write just before this succeeded, the
    // commit fails with the same 39 and the old file stays.
    result += " commit " + std::to_string(platform::dosCommitReplacement(handle));
    return result;
  });
  EXPECT_EQ(seen, "0 39 0 commit 39");
  EXPECT_EQ(readFile(dir.file("LIST.TOP")), "old list\r\n");
  EXPECT_EQ(entries(dir.path()), std::set<std::string>{"LIST.TOP"});
}

TEST_F(DosReplace, TheNewFileKeepsTheOldOnesPermissions) {
  // The new text goes into a new file, which would otherwise get the permissions new files usually
  // get. Read for the group and nothing for others differs from those, so a commit that did not
  // copy them would show.
  fs::permissions(dir.file("LIST.TOP"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const int16_t handle = replacement("LIST.TOP");
  write(handle, "new");
  ASSERT_EQ(platform::dosCommitReplacement(handle), 0);
  EXPECT_EQ(fs::status(dir.file("LIST.TOP")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(DosReplace, ALinkKeepsPointingAtItsTargetWhichIsReplaced) {
  const fs::path boardText = dir.file("board");
  writeFile(boardText / "BULL1.TOP", "old bulletin");
  fs::create_directory(dir.file("node1"));
  // The target is relative and counts from node1, the directory of the link, not from the current
  // directory. Following it wrongly would lead outside the test directory.
  fs::create_symlink("../board/BULL1.TOP", dir.file("node1/LIST.TOP"));
  const int16_t handle = replacement("NODE1\\LIST.TOP");
  write(handle, "new bulletin");
  EXPECT_EQ(entries(boardText), std::set<std::string>{"BULL1.TOP"});
  ASSERT_EQ(platform::dosCommitReplacement(handle), 0);
  // Putting the new file over the name as given would have destroyed the link and left the
  // bulletin with its old text. The commit has to follow the link first and replace the file at
  // its end.
  EXPECT_TRUE(fs::is_symlink(dir.file("node1/LIST.TOP")));
  EXPECT_EQ(fs::read_symlink(dir.file("node1/LIST.TOP")), "../board/BULL1.TOP");
  EXPECT_EQ(readFile(boardText / "BULL1.TOP"), "new bulletin");
  // Both directories are checked for leftovers, the target's and the link's, since a temporary
  // file could have been made in either.
  EXPECT_EQ(entries(boardText), std::set<std::string>{"BULL1.TOP"});
  EXPECT_EQ(entries(dir.file("node1")), std::set<std::string>{"LIST.TOP"});
}

TEST_F(DosReplace, ALinkToNothingYetGetsItsTargetMade) {
  fs::create_directory(dir.file("board"));
  // The link is there but the file it names is not. The commit must make that file and not treat
  // the name as free, which would put a plain file where the link was.
  fs::create_symlink("board/FIRST.TOP", dir.file("FIRST.TOP"));
  const int16_t handle = replacement("FIRST.TOP");
  write(handle, "first");
  ASSERT_EQ(platform::dosCommitReplacement(handle), 0);
  EXPECT_TRUE(fs::is_symlink(dir.file("FIRST.TOP")));
  EXPECT_EQ(readFile(dir.file("board/FIRST.TOP")), "first");
}

TEST_F(DosReplace, AReaderThatDeniesWritingDoesNotStopTheReplacement) {
  int16_t reader = -1;
  ASSERT_EQ(platform::dosOpen("LIST.TOP", readDenyWrite, reader), 0);
  int16_t create = -1;
  // Create would empty the very file the reader protects, so it gives 32, a sharing violation. A
  // replacement leaves that file alone and just moves the name to a new one, so the reader's
  // denial does not concern it.
  EXPECT_EQ(platform::dosCreate("LIST.TOP", 0, create), 32) << "a create over it is refused";
  const int16_t handle = replacement("LIST.TOP");
  write(handle, "new list");
  EXPECT_EQ(platform::dosCommitReplacement(handle), 0);
  EXPECT_EQ(readFile(dir.file("LIST.TOP")), "new list");
  EXPECT_EQ(readAll(reader), "old list\r\n");
}

// A directory that takes no new file (the sysop's choice) still has its file written,
// over the old one, as a create would. Run as a user who cannot write the directory.
TEST_F(DosReplace, ADirectoryThatTakesNoNewFileHasTheFileWrittenInPlace) {
  const fs::path locked = dir.file("locked");
  writeFile(locked / "LIST.TOP", "old list");
  // The child works as another user, who has to get through the test directory and write the file.
  // Only the directory "locked" is closed to new entries for that user.
  fs::permissions(dir.path(), fs::perms::all);
  fs::permissions(locked / "LIST.TOP", fs::perms::all);
  fs::permissions(locked, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  const std::string seen = test_support::inChildProcess([&] {
    // The group must be changed first: once the user is no longer root, the process has lost the
    // right to change it.
    if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return std::string("cannot drop root");
    // The child names the file without a directory, so it has to start in the locked one. That is
    // also why the reason speaks of the directory as ".".
    if (chdir(locked.c_str()) != 0) return std::string("no directory");
    int16_t handle = -1;
    std::string result = std::to_string(platform::dosCreateReplacement("LIST.TOP", handle));
    uint16_t put = 0;
    result += " " + std::to_string(platform::dosWrite(handle, "new list", 8, put));
    result += " " + std::to_string(platform::dosCommitReplacement(handle));
    return result + " " + platform::dosInPlaceReason("LIST.TOP");
  });
  fs::permissions(locked, fs::perms::owner_all);
  // The three zeros are the create, the write and the commit. Writing in place is not an error to
  // the program; it can learn of it by asking for the reason.
  EXPECT_EQ(seen, "0 0 0 its directory . takes no new files");
  EXPECT_EQ(readFile(locked / "LIST.TOP"), "new list");
}

// Another name of the same file (a hard link a board reads it by) must see the new
// text too: such a file is written in place.
TEST_F(DosReplace, AFileWithOtherHardLinksIsWrittenInPlaceSoThatEveryNameSeesTheNewText) {
  fs::create_directory(dir.file("board"));
  fs::create_hard_link(dir.file("LIST.TOP"), dir.file("board/BULL1.TOP"));
  // A new file put under LIST.TOP would leave the other name with the old text. The reason gives
  // the number of links found, here the original name and the one just made.
  EXPECT_EQ(platform::dosInPlaceReason("LIST.TOP"), "it has 2 hard links, which a new file would cut off");
  const int16_t handle = replacement("LIST.TOP");
  write(handle, "new list");
  // Nothing of the old text changes before the commit: it is never emptied first.
  EXPECT_EQ(readFile(dir.file("board/BULL1.TOP")), "old list\r\n");
  ASSERT_EQ(platform::dosCommitReplacement(handle), 0);
  EXPECT_EQ(readFile(dir.file("LIST.TOP")), "new list");
  EXPECT_EQ(readFile(dir.file("board/BULL1.TOP")), "new list");
  // Still two links, so both names lead to the same file as before and it was its content that
  // changed.
  EXPECT_EQ(fs::hard_link_count(dir.file("LIST.TOP")), 2u);
}

// Shorter or longer, the new text replaces the old exactly; a size limit that the new
// text would pass leaves the old one whole (no write at all).
TEST_F(DosReplace, InPlaceTheNewTextTakesTheWholeFileOrNothing) {
  // The second name is what forces writing in place here, and it also serves to read the result.
  fs::create_hard_link(dir.file("LIST.TOP"), dir.file("OTHER.TOP"));
  // The first text is shorter than the 10 bytes before it, so the rest of the old text has to be
  // cut off. The second has 32 bytes and must make the file grow.
  for (const std::string text : {"short", "a list longer than the old one\r\n"}) {
    const int16_t handle = replacement("LIST.TOP");
    write(handle, text);
    ASSERT_EQ(platform::dosCommitReplacement(handle), 0);
    EXPECT_EQ(readFile(dir.file("OTHER.TOP")), text);
  }
  const std::string seen = test_support::inChildProcess([] {
    test_support::limitFileSize(40);
    int16_t handle = -1;
    if (platform::dosCreateReplacement("LIST.TOP", handle) != 0) return std::string("no replacement");
    const std::string text(41, 'x');
    uint16_t put = 0;
    // The write of 41 bytes succeeds despite the limit of 40, because in place the text is only
    // collected until the commit. The commit then meets the limit and must refuse before it
    // touches the file, which keeps its 32 bytes.
    std::string result = std::to_string(platform::dosWrite(handle, text.data(), 41, put));
    return result + " commit " + std::to_string(platform::dosCommitReplacement(handle));
  });
  EXPECT_EQ(seen, "0 commit 39");
  EXPECT_EQ(readFile(dir.file("OTHER.TOP")), "a list longer than the old one\r\n");
}

// Two replacements committed together: both are put in place, or, when either lost a
// write, neither.
TEST_F(DosReplace, ReplacementsCommittedTogetherGoInTogetherOrNotAtAll) {
  writeFile(dir.file("LIST.CLR"), "old colours\r\n");
  // Each replacement has its own handle and is written on its own; only the commit joins the two.
  std::array<int16_t, 2> both{replacement("LIST.TOP"), replacement("LIST.CLR")};
  write(both[0], "new list");
  write(both[1], "new colours");
  ASSERT_EQ(platform::dosCommitReplacements(both), 0);
  EXPECT_EQ(readFile(dir.file("LIST.TOP")), "new list");
  EXPECT_EQ(readFile(dir.file("LIST.CLR")), "new colours");
  EXPECT_EQ(platform::dosClose(both[0]), 6) << "both handles are closed";

  const std::string seen = test_support::inChildProcess([] {
    // With a limit of 20 the 11 bytes for LIST.TOP fit and the 30 for LIST.CLR do not. The first
    // replacement is complete and must still be held back, or a new list would stand beside old
    // colours.
    test_support::limitFileSize(20);
    std::array<int16_t, 2> pair{-1, -1};
    if (platform::dosCreateReplacement("LIST.TOP", pair[0]) != 0 ||
        platform::dosCreateReplacement("LIST.CLR", pair[1]) != 0) {
      return std::string("no replacements");
    }
    const std::string longer(30, 'c');
    uint16_t put = 0;
    std::string result = std::to_string(platform::dosWrite(pair[0], "newest list", 11, put));
    result += " " + std::to_string(platform::dosWrite(pair[1], longer.data(), 30, put));
    return result + " commit " + std::to_string(platform::dosCommitReplacements(pair));
  });
  EXPECT_EQ(seen, "0 39 commit 39");
  EXPECT_EQ(readFile(dir.file("LIST.TOP")), "new list");
  EXPECT_EQ(readFile(dir.file("LIST.CLR")), "new colours");
  EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"LIST.CLR", "LIST.TOP"}));
}

TEST_F(DosReplace, AFileReplacedWholeNeedsNoWordAboutThePlace) {
  // An empty reason means the file will be replaced by a new one. That holds for a file with a
  // single name as well as for a name that does not exist yet.
  EXPECT_EQ(platform::dosInPlaceReason("LIST.TOP"), "");
  EXPECT_EQ(platform::dosInPlaceReason("NEW.TOP"), "");
}

TEST_F(DosReplace, AHandleKnowsWhenItsNameLeadsToAnotherFile) {
  int16_t before = -1;
  ASSERT_EQ(platform::dosOpen("LIST.TOP", readDenyNone, before), 0);
  EXPECT_FALSE(platform::dosNameReplaced(before));
  const int16_t handle = replacement("LIST.TOP");
  write(handle, "new");
  ASSERT_EQ(platform::dosCommitReplacement(handle), 0);
  // The handle still reads the old file, but its name now leads to the new one. A program that
  // keeps a file open can learn here that it has to open it again.
  EXPECT_TRUE(platform::dosNameReplaced(before));
  int16_t after = -1;
  ASSERT_EQ(platform::dosOpen("LIST.TOP", readDenyNone, after), 0);
  EXPECT_FALSE(platform::dosNameReplaced(after));
  fs::remove(dir.file("LIST.TOP"));
  // A name that leads nowhere counts as replaced too: what matters is whether it still leads to
  // the handle's own file.
  EXPECT_TRUE(platform::dosNameReplaced(after));
}

// A program that locks the name and replaces the file keeps the name locked: a new
// open of the name finds the lock on the new file until the holder lets it go.
TEST_F(DosReplace, ARegionLockStaysWithTheNameThroughTheReplacement) {
  int16_t holder = -1;
  ASSERT_EQ(platform::dosOpen("LIST.TOP", readDenyNone, holder), 0);
  ASSERT_EQ(platform::dosLockRegion(holder, lockOffset, 1, true), 0);
  const int16_t handle = replacement("LIST.TOP");
  write(handle, "new");
  ASSERT_EQ(platform::dosCommitReplacement(handle), 0);
  int16_t newcomer = -1;
  ASSERT_EQ(platform::dosOpen("LIST.TOP", readDenyNone, newcomer), 0);
  // The newcomer has the new file open and the holder the old one, so a lock tied to the file
  // alone would not be seen here.
  EXPECT_EQ(platform::dosLockRegion(newcomer, lockOffset, 1, true), 33);
  // The holder unlocks through its handle on the old file, and that must also free the byte for
  // those who opened the new one.
  ASSERT_EQ(platform::dosLockRegion(holder, lockOffset, 1, false), 0);
  EXPECT_EQ(platform::dosLockRegion(newcomer, lockOffset, 1, true), 0);
  // Clears the newcomer's lock, so that the 33 further down can come from the holder alone.
  ASSERT_EQ(platform::dosLockRegion(newcomer, lockOffset, 1, false), 0);
  // The same when the holder closes its handle instead of unlocking.
  ASSERT_EQ(platform::dosLockRegion(holder, lockOffset, 1, true), 0);
  const int16_t again = replacement("LIST.TOP");
  write(again, "newer");
  ASSERT_EQ(platform::dosCommitReplacement(again), 0);
  int16_t late = -1;
  ASSERT_EQ(platform::dosOpen("LIST.TOP", readDenyNone, late), 0);
  EXPECT_EQ(platform::dosLockRegion(late, lockOffset, 1, true), 33);
  ASSERT_EQ(platform::dosClose(holder), 0);
  EXPECT_EQ(platform::dosLockRegion(late, lockOffset, 1, true), 0);
}

TEST_F(DosReplace, OtherHandlesCommitAsAClose) {
  int16_t handle = -1;
  ASSERT_EQ(platform::dosCreate("PLAIN.TXT", 0, handle), 0);
  write(handle, "plain");
  // On a handle from an ordinary create there is nothing to put in place, so the commit simply
  // closes it, and the second one finds no open handle. A caller can thus end both kinds of file
  // with the same call.
  EXPECT_EQ(platform::dosCommitReplacement(handle), 0);
  EXPECT_EQ(readFile(dir.file("PLAIN.TXT")), "plain");
  EXPECT_EQ(platform::dosCommitReplacement(handle), 6);
}

}  // namespace
