// The handle services: the handle table, reading and writing, seeking, the DOS
// error numbers, failures of the host calls, and region locks.
#include "platform/dos/dos_files.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/host_files.h"
#include "platform/platform.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/named_cases.h"

namespace fs = std::filesystem;
using host_files::readFile;
using host_files::ScopedEnv;
using host_files::writeFile;

namespace {

using test_support::PrintTo;

// The low bits of a DOS open mode give the access (0 reading, 1 writing, 2 both) and bits 4 to 6
// the sharing code. Sharing code 4, deny none, shifted into place is 0x40, so these three modes
// differ in access alone and several handles can hold the same file open together.
constexpr uint8_t readDenyNone = 0x40;
constexpr uint8_t readWriteDenyNone = 0x42;
constexpr uint8_t writeDenyNone = 0x41;

// Gives a test one 20-byte file whose digits equal their own offsets, so a read shows at a glance
// where the position stood. The handle services get plain DOS names relative to the current
// directory, while the checks look at the same files from the host's side through dir.file().
class DosFiles : public ::testing::Test {
 protected:
  void SetUp() override { writeFile(dir.file("DATA.TXT"), "0123456789abcdefghij"); }
  // The handle table belongs to the process, not to the fixture. Tests that leave handles open
  // rely on this, and so does the test that expects the first handle to be 5.
  void TearDown() override { dos::closeAllFiles(); }

  // Uses EXPECT because gtest's ASSERT macros need a function returning void. After a failed open
  // the test therefore goes on with whatever handle came back, and its later calls report errors
  // too.
  int16_t open(const char* name, uint8_t mode) {
    int16_t handle = -1;
    EXPECT_EQ(platform::dosOpen(name, mode, handle), 0) << name;
    return handle;
  }
  // Cuts the buffer down to the count the call reported, so a short read shows as a shorter string
  // and the end of the file as an empty one.
  std::string read(int16_t handle, uint16_t count) {
    std::string bytes(count, '\0');
    uint16_t got = 0;
    EXPECT_EQ(platform::dosRead(handle, bytes.data(), count, got), 0);
    bytes.resize(got);
    return bytes;
  }

  TempDir dir;
};

// Handles 5 to 19 are the fifteen that can be given out; the sixteenth request gets error 4, too
// many open files. Opening the same file fifteen times works because deny none lets the handles
// share it.
TEST_F(DosFiles, HandlesStartAtFiveAndRunOutAfterFifteen) {
  std::vector<int16_t> handles;
  for (int i = 0; i < 15; ++i) handles.push_back(open("DATA.TXT", readDenyNone));
  for (int i = 0; i < 15; ++i) EXPECT_EQ(handles[i], 5 + i);
  // Preset to a value no call would give, so the -1 checked below must have been written by the
  // refused open.
  int16_t extra = 99;
  EXPECT_EQ(platform::dosOpen("DATA.TXT", readDenyNone, extra), 4);
  EXPECT_EQ(extra, -1);
  // Create draws on the same table as open, so it runs out at the same moment with the same error.
  EXPECT_EQ(platform::dosCreate("NEW.TXT", 0, extra), 4);
  // A closed handle is the next one handed out.
  EXPECT_EQ(platform::dosClose(handles[3]), 0);
  // handles[3] is 8, the one free place in a full table, so the next open has to return that
  // number again.
  EXPECT_EQ(open("DATA.TXT", readDenyNone), handles[3]);
}

// One handle is carried through the whole sequence, so every step starts at the position the step
// before left. The open itself uses lower case for a file stored in upper case.
TEST_F(DosFiles, ReadsWritesSeeksAndSizes) {
  const int16_t handle = open("data.txt", readWriteDenyNone);
  EXPECT_EQ(read(handle, 4), "0123");
  int32_t position = -1;
  // Origin 1 counts from the current position: the read of four bytes left it at 4, and 4 + 2
  // gives 6.
  EXPECT_EQ(platform::dosSeek(handle, 2, 1, position), 0);
  EXPECT_EQ(position, 6);
  EXPECT_EQ(read(handle, 2), "67");
  // Origin 2 counts from the end: 20 - 3 gives 17. The four bytes written there replace "hij" and
  // add one more, which makes the size 21.
  EXPECT_EQ(platform::dosSeek(handle, -3, 2, position), 0);
  EXPECT_EQ(position, 17);
  uint16_t put = 0;
  EXPECT_EQ(platform::dosWrite(handle, "XYZW", 4, put), 0);
  EXPECT_EQ(put, 4);
  int32_t size = 0;
  EXPECT_EQ(platform::dosFileSize(handle, size), 0);
  EXPECT_EQ(size, 21);
  EXPECT_EQ(platform::dosSeek(handle, 10, 0, position), 0);
  // From offset 10 eleven bytes are left, seven old and four new. Asking for 100 gives those
  // eleven without an error, and the next read gives none, also without an error: the end of the
  // file shows in the count alone.
  EXPECT_EQ(read(handle, 100), "abcdefgXYZW");
  EXPECT_EQ(read(handle, 100), "");
  EXPECT_EQ(platform::dosClose(handle), 0);
  EXPECT_EQ(readFile(dir.file("DATA.TXT")), "0123456789abcdefgXYZW");
}

// A write of zero bytes is the DOS way to set a file's length. With the position at 5, the 20
// bytes become 5, and the call reports no error and a count of 0.
TEST_F(DosFiles, WritingNothingCutsTheFileAtThePosition) {
  const int16_t handle = open("DATA.TXT", readWriteDenyNone);
  int32_t position = 0;
  ASSERT_EQ(platform::dosSeek(handle, 5, 0, position), 0);
  uint16_t put = 99;
  EXPECT_EQ(platform::dosWrite(handle, "", 0, put), 0);
  EXPECT_EQ(put, 0);
  // The handle is still open here, so the cut must reach the host file at once and not wait for
  // the close.
  EXPECT_EQ(readFile(dir.file("DATA.TXT")), "01234");
}

TEST_F(DosFiles, SeekErrors) {
  const int16_t handle = open("DATA.TXT", readDenyNone);
  int32_t position = 0;
  // A target before the start of the file gives 25, the seek error. An origin other than 0, 1 or 2
  // gives 1 instead, since there the request itself makes no sense.
  EXPECT_EQ(platform::dosSeek(handle, -1, 0, position), 25);
  EXPECT_EQ(platform::dosSeek(handle, 0, 3, position), 1);
  // A refused seek leaves the position where it was.
  EXPECT_EQ(read(handle, 3), "012");
}

TEST_F(DosFiles, CreateMakesOrEmptiesAFileOpenForReadingAndWriting) {
  int16_t handle = -1;
  ASSERT_EQ(platform::dosCreate("DATA.TXT", 0, handle), 0);
  // Checked before anything is written: the create itself empties the 20 bytes that were there.
  EXPECT_EQ(fs::file_size(dir.file("DATA.TXT")), 0u);
  uint16_t put = 0;
  ASSERT_EQ(platform::dosWrite(handle, "new", 3, put), 0);
  int32_t position = 0;
  // The write left the position at 3, behind the new text, so without this seek the read would
  // return nothing.
  ASSERT_EQ(platform::dosSeek(handle, 0, 0, position), 0);
  EXPECT_EQ(read(handle, 10), "new");
  // This overwrites the variable with a second handle. The first one stays open until TearDown
  // closes it.
  ASSERT_EQ(platform::dosCreate("Fresh.Dat", 0, handle), 0);
  EXPECT_EQ(platform::dosClose(handle), 0);
  EXPECT_TRUE(fs::exists(dir.file("Fresh.Dat")));
  EXPECT_EQ(platform::dosCreate("NODIR\\FRESH.DAT", 0, handle), 3);
}

TEST_F(DosFiles, TheReadOnlyAttributeProtectsTheNewFileButNotItsHandle) {
  int16_t handle = -1;
  // Attribute 0x01 is read-only. It takes write permission from the file on disk, but the handle
  // from this same call must still write, or a program could never fill the read-only file it
  // makes.
  ASSERT_EQ(platform::dosCreate("LOCKED.TXT", 0x01, handle), 0);
  uint16_t put = 0;
  EXPECT_EQ(platform::dosWrite(handle, "data", 4, put), 0);
  EXPECT_EQ(platform::dosClose(handle), 0);
  EXPECT_EQ(readFile(dir.file("LOCKED.TXT")), "data");
  const fs::perms perms = fs::status(dir.file("LOCKED.TXT")).permissions();
  EXPECT_EQ(perms & fs::perms::owner_write, fs::perms::none);
}

// A call that has to fail, and the DOS error it has to give. The call is a plain function pointer,
// so the lambdas in the table cannot capture anything: they reach the fixture's files by relative
// name, once SetUp has made them.
struct RefusedCall {
  const char* name;
  uint16_t (*call)();
  uint16_t error;
};
class DosFileErrors : public DosFiles, public ::testing::WithParamInterface<RefusedCall> {
 protected:
  // This override replaces the base SetUp, which must be called by name or DATA.TXT would be
  // missing and several rows would fail with the wrong error. SUBDIR serves the rows that treat a
  // directory as a file.
  void SetUp() override {
    DosFiles::SetUp();
    fs::create_directory(dir.file("SUBDIR"));
  }
};

TEST_P(DosFileErrors, GiveTheDosErrorNumber) { EXPECT_EQ(GetParam().call(), GetParam().error); }

// Besides passing the error on, checks the rule that the handle is -1 exactly when the open
// failed, so no row can get an error together with a usable handle.
uint16_t openWith(const char* name, uint8_t mode) {
  int16_t handle = -1;
  const uint16_t error = platform::dosOpen(name, mode, handle);
  EXPECT_EQ(handle == -1, error != 0);
  return error;
}

// Asks for a single byte and drops it, since the callers look at the error number alone.
uint16_t readFrom(int16_t handle) {
  char byte = 0;
  uint16_t got = 0;
  return platform::dosRead(handle, &byte, 1, got);
}

// The rows keep close neighbours apart: 2 for a missing file but 3 for a missing directory, 12 for
// a mode byte that means nothing, 5 for a request the file or the handle does not allow, and 6 for
// a number that is no open handle. The handles in the last group differ on purpose: 0 is below the
// range handed out, 7 is within it but unused, and 20 is just past the last one, 19.
INSTANTIATE_TEST_SUITE_P(
    Calls, DosFileErrors,
    ::testing::Values(
        RefusedCall{"MissingFile", [] { return openWith("NONE.TXT", readDenyNone); }, 2},
        RefusedCall{"MissingDirectory", [] { return openWith("NONE\\DATA.TXT", readDenyNone); }, 3},
        RefusedCall{"AccessCodeThree", [] { return openWith("DATA.TXT", 0x03); }, 12},
        RefusedCall{"SharingCodeFive", [] { return openWith("DATA.TXT", 0x50); }, 12},
        RefusedCall{"SharingCodeSeven", [] { return openWith("DATA.TXT", 0x70); }, 12},
        RefusedCall{"OpenDirectoryForReading", [] { return openWith("SUBDIR", 0x00); }, 5},
        RefusedCall{"OpenDirectoryForWriting", [] { return openWith("SUBDIR", 0x02); }, 5},
        RefusedCall{"CreateOverDirectory",
                    [] {
                      int16_t handle = -1;
                      return platform::dosCreate("SUBDIR", 0, handle);
                    },
                    5},
        RefusedCall{"CreateDirectoryAttribute",
                    [] {
                      int16_t handle = -1;
                      // The name is free, so the refusal comes from the attribute: 0x10 marks a
                      // directory, which create does not make.
                      return platform::dosCreate("NEWDIR", 0x10, handle);
                    },
                    5},
        RefusedCall{"WriteToReadOnlyHandle",
                    [] {
                      int16_t handle = -1;
                      platform::dosOpen("DATA.TXT", readDenyNone, handle);
                      uint16_t put = 0;
                      return platform::dosWrite(handle, "x", 1, put);
                    },
                    5},
        RefusedCall{"ReadFromWriteOnlyHandle",
                    [] {
                      int16_t handle = -1;
                      // The result of the open is not checked, but a failure could not hide: the
                      // handle would be -1, and the read would then give 6 instead of the 5
                      // expected.
                      platform::dosOpen("DATA.TXT", writeDenyNone, handle);
                      return readFrom(handle);
                    },
                    5},
        RefusedCall{"ReadStandardInputHandle", [] { return readFrom(0); }, 6},
        RefusedCall{"ReadHandleNeverOpened", [] { return readFrom(7); }, 6},
        RefusedCall{"ReadHandleBeyondTable", [] { return readFrom(20); }, 6},
        RefusedCall{"ReadNegativeHandle", [] { return readFrom(-1); }, 6},
        RefusedCall{"CloseTwice",
                    [] {
                      int16_t handle = -1;
                      platform::dosOpen("DATA.TXT", readDenyNone, handle);
                      // The first close frees the place in the table, so the second finds no open
                      // handle and gives 6.
                      platform::dosClose(handle);
                      return platform::dosClose(handle);
                    },
                    6}),
    test_support::caseName);

// Runs in a child process so that the file size limit does not stay on for the tests that follow.
// The child sends its findings back as text, which the parent compares. With a limit of 4 and six
// bytes to write, the call reports error 39 and still sets the count to 4.
TEST_F(DosFiles, AWritePastTheFileSizeLimitGivesDiskFull) {
  const std::string seen = test_support::inChildProcess([] {
    test_support::limitFileSize(4);
    int16_t handle = -1;
    if (platform::dosCreate("FULL.TXT", 0, handle) != 0) return std::string("no create");
    uint16_t put = 99;
    const uint16_t error = platform::dosWrite(handle, "abcdef", 6, put);
    return std::to_string(error) + " after " + std::to_string(put);
  });
  // The part that fits is written; the rest fails as a full disk.
  EXPECT_EQ(seen, "39 after 4");
}

// Things that are not files: DOS refuses them where a file is asked for, and the open
// never waits (a FIFO without a writer would hold an ordinary open for ever).
struct NotAFileCase {
  const char* name;
  const char* dosName;
};
class DosNotAFile : public DosFiles, public ::testing::WithParamInterface<NotAFileCase> {
 protected:
  // Makes one entry of each kind: a FIFO, a socket, a link to a device and a link to the FIFO. The
  // two links show that the kind is judged by what the name leads to, not by the link itself.
  void SetUp() override {
    DosFiles::SetUp();
    ASSERT_EQ(mkfifo(dir.file("FIFO").c_str(), 0666), 0);
    socketFd_ = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = dir.file("SOCKET").string();
    // sun_path is a fixed array. Demanding strictly less than its size leaves room for the ending
    // zero, which the zero-initialised address already supplies, as copy() writes none.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    path.copy(address.sun_path, path.size());
    // Binding is what makes the SOCKET entry appear in the directory; socket() alone leaves
    // nothing there.
    ASSERT_EQ(bind(socketFd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    fs::create_symlink("/dev/null", dir.file("DEVICE"));
    fs::create_symlink("FIFO", dir.file("LINKFIFO"));
  }
  void TearDown() override {
    close(socketFd_);
    DosFiles::TearDown();
  }
  int socketFd_ = -1;
};

TEST_P(DosNotAFile, IsRefusedWithAccessDeniedForEveryKindOfOpen) {
  const char* name = GetParam().dosName;
  // Besides the three deny-none modes this tries 0x00, plain reading in compatibility mode, and
  // 0x20, reading with writing denied to others. The refusal must not depend on access or on
  // sharing.
  for (const uint8_t mode : {readDenyNone, writeDenyNone, readWriteDenyNone, uint8_t{0x00}, uint8_t{0x20}}) {
    // Set to 99 again on each pass, so that every refused open has to write the -1 itself.
    int16_t handle = 99;
    EXPECT_EQ(platform::dosOpen(name, mode, handle), 5) << "mode " << int{mode};
    EXPECT_EQ(handle, -1);
  }
  int16_t handle = 99;
  EXPECT_EQ(platform::dosCreate(name, 0, handle), 5);
  EXPECT_EQ(handle, -1);
  EXPECT_EQ(platform::dosCreateReplacement(name, handle), 5);
  EXPECT_EQ(handle, -1);
  // The directory search still finds it: it is there, it is just no file.
  EXPECT_EQ(platform::findEntry(name), 0);
  // Nothing was put in its place.
  struct stat status {};
  // stat() follows links, so for DEVICE and LINKFIFO this looks at the target. If a create had
  // replaced the entry with a new file, S_ISREG would be true.
  ASSERT_EQ(stat(dir.file(name).c_str(), &status), 0);
  EXPECT_FALSE(S_ISREG(status.st_mode));
}

INSTANTIATE_TEST_SUITE_P(Entries, DosNotAFile,
                         ::testing::Values(NotAFileCase{"Fifo", "FIFO"}, NotAFileCase{"Socket", "SOCKET"},
                                           NotAFileCase{"Device", "DEVICE"},
                                           NotAFileCase{"LinkToFifo", "LINKFIFO"}),
                         test_support::caseName);

// The read-only attribute is a file without write permission for anyone. DOS refuses
// to write it or create over it, whoever asks: root's freedom to write it anyway is
// the host's, not DOS's.
TEST_F(DosFiles, AReadOnlyFileIsRefusedToWritersAndCreatesForEveryUser) {
  fs::permissions(dir.file("DATA.TXT"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  for (const uint8_t mode : {writeDenyNone, readWriteDenyNone, uint8_t{0x02}}) {
    int16_t handle = 99;
    EXPECT_EQ(platform::dosOpen("DATA.TXT", mode, handle), 5) << "mode " << int{mode};
    EXPECT_EQ(handle, -1);
  }
  int16_t handle = 99;
  EXPECT_EQ(platform::dosCreate("DATA.TXT", 0, handle), 5);
  EXPECT_EQ(platform::dosCreateReplacement("DATA.TXT", handle), 5);
  // A create that emptied the file first and looked at the permissions afterwards would be caught
  // here, even if it returned the right error.
  EXPECT_EQ(readFile(dir.file("DATA.TXT")), "0123456789abcdefghij");
  // Reading it is as ever.
  EXPECT_EQ(read(open("DATA.TXT", readDenyNone), 4), "0123");
}

TEST_F(DosFiles, AFileWritableByAnyoneAtAllIsNotReadOnly) {
  fs::permissions(dir.file("DATA.TXT"), fs::perms::owner_read | fs::perms::group_read | fs::perms::group_write);
  int16_t handle = -1;
  EXPECT_EQ(platform::dosOpen("DATA.TXT", readWriteDenyNone, handle), 0);
}

TEST_F(DosFiles, AFailingDeviceReadGivesReadFault) {
  // Offset 0 of a process's memory is never mapped: reading it fails with EIO.
  ScopedEnv drive("QUANDREL_DRIVE_P", "/proc/self");
  // Drive P leads to /proc/self, and MEM finds the entry mem there whatever its case. Linux
  // presents that entry as a regular file, so the open succeeds and the failure comes from the
  // read, as error 30 with a count of 0.
  const int16_t handle = open("P:\\MEM", readDenyNone);
  char bytes[4];
  uint16_t got = 99;
  EXPECT_EQ(platform::dosRead(handle, bytes, sizeof bytes, got), 30);
  EXPECT_EQ(got, 0);
}

TEST_F(DosFiles, CloseAllFilesFreesEveryHandleAndItsSharing) {
  // Mode 0x12 is reading and writing with everything denied to others. The second open below can
  // succeed only if the first one's sharing is gone, and can get 5 only if its place in the table
  // is free again.
  const int16_t denyAll = open("DATA.TXT", 0x12);
  dos::closeAllFiles();
  EXPECT_EQ(readFrom(denyAll), 6);
  EXPECT_EQ(open("DATA.TXT", 0x12), 5);
}

TEST_F(DosFiles, ReportsTheVersionAsSet) {
  EXPECT_EQ(platform::dosVersion().major, 6);
  dos::setReportedVersion({2, 11});
  EXPECT_EQ(platform::dosVersion().major, 2);
  EXPECT_EQ(platform::dosVersion().minor, 11);
  // The reported version is state of the process, so it is put back for the tests that follow. The
  // checks above use EXPECT, which goes on after a failure, so this line is still reached.
  dos::setReportedVersion({6, 22});
}

// ---------------------------------------------------------------- region locks

TEST_F(DosFiles, RegionLocksConflictOnlyWhereTheyOverlap) {
  const int16_t first = open("DATA.TXT", readWriteDenyNone);
  const int16_t second = open("DATA.TXT", readWriteDenyNone);
  EXPECT_EQ(platform::dosLockRegion(first, 10, 10, true), 0);
  EXPECT_EQ(platform::dosLockRegion(second, 15, 10, true), 33);
  EXPECT_EQ(platform::dosLockRegion(second, 5, 6, true), 33);
  EXPECT_EQ(platform::dosLockRegion(second, 20, 10, true), 0);  // right behind it
  EXPECT_EQ(platform::dosLockRegion(second, 0, 10, true), 0);   // right before it
  // Once 10 to 19 is released, 12 to 14 is free for the other handle; its neighbouring regions end
  // at 9 and start at 20.
  EXPECT_EQ(platform::dosLockRegion(first, 10, 10, false), 0);
  EXPECT_EQ(platform::dosLockRegion(second, 12, 3, true), 0);
}

TEST_F(DosFiles, UnlockMustNameALockedRegionExactly) {
  const int16_t handle = open("DATA.TXT", readWriteDenyNone);
  EXPECT_EQ(platform::dosLockRegion(handle, 0, 5, false), 33);
  ASSERT_EQ(platform::dosLockRegion(handle, 0, 8, true), 0);
  // Part of a locked region cannot be released: 0 to 4 lies inside the locked 0 to 7, yet only the
  // same offset and length name the lock. The failed unlock leaves it in force, as the next line
  // shows.
  EXPECT_EQ(platform::dosLockRegion(handle, 0, 5, false), 33);
  EXPECT_EQ(platform::dosLockRegion(handle, 2, 2, true), 33);  // inside its own region
  EXPECT_EQ(platform::dosLockRegion(handle, 0, 8, false), 0);
  EXPECT_EQ(platform::dosLockRegion(handle, 0, 8, false), 33);
}

TEST_F(DosFiles, ReadOnlyHandlesLockRegionsExclusively) {
  // The top-ten update locks one byte far out on a handle opened for reading.
  const int16_t first = open("DATA.TXT", readDenyNone);
  const int16_t reader = open("DATA.TXT", readDenyNone);
  const int16_t writer = open("DATA.TXT", readWriteDenyNone);
  // The offset lies far behind the 20 bytes of the file. A lock needs no data under it, so
  // programs can use such a byte purely as a signal to one another.
  ASSERT_EQ(platform::dosLockRegion(first, 0x7FFFFF00, 1, true), 0);
  EXPECT_EQ(platform::dosLockRegion(reader, 0x7FFFFF00, 1, true), 33);
  EXPECT_EQ(platform::dosLockRegion(writer, 0x7FFFFF00, 1, true), 33);
  // Closing the handle lets its locks go.
  EXPECT_EQ(platform::dosClose(first), 0);
  EXPECT_EQ(platform::dosLockRegion(reader, 0x7FFFFF00, 1, true), 0);
  // Now the second read-only handle holds the byte, and it shuts out the writer just as the first
  // one did.
  EXPECT_EQ(platform::dosLockRegion(writer, 0x7FFFFF00, 1, true), 33);
}

TEST_F(DosFiles, AHandleHoldsAtMostEightRegions) {
  const int16_t handle = open("DATA.TXT", readWriteDenyNone);
  // Offsets 0, 2, 4 up to 14, one byte each, leave gaps, so the eight regions stay separate and
  // none conflicts with another.
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(platform::dosLockRegion(handle, i * 2, 1, true), 0);
  // Byte 100 is free, so this can fail for the number of regions alone: 36 instead of the 33 of a
  // conflict.
  EXPECT_EQ(platform::dosLockRegion(handle, 100, 1, true), 36);
}

// Function 5Bh makes a file only where there is none: one that is there (another
// program made it a moment ago) keeps its text.
TEST_F(DosFiles, CreateNewLeavesAFileThatIsThereAsItIs) {
  int16_t handle = -1;
  EXPECT_EQ(platform::dosCreateNew("DATA.TXT", 0, handle), platform::dosFileExists);
  EXPECT_EQ(handle, -1);
  EXPECT_EQ(readFile(dir.file("DATA.TXT")), "0123456789abcdefghij");
  // With no file of that name the same call succeeds, and the handle it gives can be written at
  // once.
  ASSERT_EQ(platform::dosCreateNew("FRESH.TXT", 0, handle), 0);
  uint16_t put = 0;
  EXPECT_EQ(platform::dosWrite(handle, "new", 3, put), 0);
  EXPECT_EQ(platform::dosClose(handle), 0);
  EXPECT_EQ(readFile(dir.file("FRESH.TXT")), "new");
}

}  // namespace
