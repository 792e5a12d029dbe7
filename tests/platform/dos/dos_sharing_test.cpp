// Sharing modes between two opens of one file, in one process (each open is its own
// open file description) and between two processes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/dos/dos_files.h"
#include "platform/dos/host_files.h"
#include "platform/platform.h"
#include "support/temp_dir.h"
#include "support/named_cases.h"

using host_files::readFile;
using host_files::writeFile;

namespace {

using test_support::PrintTo;

// Access in the low bits, sharing in bits 4-6.
constexpr uint8_t compatRead = 0x00;
constexpr uint8_t compatReadWrite = 0x02;
constexpr uint8_t denyAllRead = 0x10;
constexpr uint8_t denyWriteRead = 0x20;
constexpr uint8_t denyReadRead = 0x30;
// 0x31 is sharing 3 in bits 4-6 and access 1 in the low bits: it writes without reading, and keeps
// other readers out.
constexpr uint8_t denyReadWrite = 0x31;
constexpr uint8_t denyNoneRead = 0x40;
constexpr uint8_t denyNoneWrite = 0x41;
constexpr uint8_t denyNoneReadWrite = 0x42;

// Not empty, so that a file emptied by a create can be told from one left alone.
constexpr const char* contents = "keep these bytes";

class DosSharing : public ::testing::Test {
 protected:
  void SetUp() override { writeFile(dir.file("SHARED.DAT"), contents); }
  // Tests end with handles still open, such as both opens of an allowed row. Left open, they would
  // go on counting against opens made later in this process.
  void TearDown() override { dos::closeAllFiles(); }
  TempDir dir;
};

// `first` and `second` are open modes in the order they are used. `allowed` says whether the
// second open returns 0 or is refused with 32.
struct SharingCase {
  const char* name;
  uint8_t first;
  uint8_t second;
  bool allowed;
};
class DosSharingMatrix : public DosSharing, public ::testing::WithParamInterface<SharingCase> {};

// The second open spells the name in lower case, so a refusal also shows that both spellings reach
// one file. In DenyWriteThenWriter, 0x20 is held and 0x42 gets 32. After the first handle is
// closed, the same 0x42 returns 0, so the refusal came from the held handle.
TEST_P(DosSharingMatrix, SecondOpenAgainstFirst) {
  const SharingCase& row = GetParam();
  int16_t first = -1;
  ASSERT_EQ(platform::dosOpen("SHARED.DAT", row.first, first), 0);
  int16_t second = -1;
  const uint16_t error = platform::dosOpen("shared.dat", row.second, second);
  // 32 is the DOS sharing violation.
  EXPECT_EQ(error, row.allowed ? 0 : 32);
  if (!row.allowed) {
    // A refused open must leave the caller's handle variable as it was.
    EXPECT_EQ(second, -1);
    // Once the first open is closed, the refused one goes through.
    ASSERT_EQ(platform::dosClose(first), 0);
    EXPECT_EQ(platform::dosOpen("SHARED.DAT", row.second, second), 0);
  }
}

// The check runs both ways: the new access must suit the sharing already held, and the new sharing
// must suit the access already held. In ReaderThenDenyAll the first open (0x40) denies nothing,
// yet 0x10 is refused because a reader is there. Compatibility is not the same as deny-none: 0x00
// only reads and 0x20 denies only writing, but the two refuse each other in either order.
INSTANTIATE_TEST_SUITE_P(
    Modes, DosSharingMatrix,
    ::testing::Values(
        SharingCase{"ReaderThenReader", denyNoneRead, denyNoneRead, true},
        SharingCase{"ReaderThenWriter", denyNoneRead, denyNoneReadWrite, true},
        SharingCase{"QuestionFileTwice", denyWriteRead, denyWriteRead, true},
        SharingCase{"DenyWriteThenReader", denyWriteRead, denyNoneRead, true},
        SharingCase{"DenyWriteThenWriter", denyWriteRead, denyNoneReadWrite, false},
        SharingCase{"DenyWriteThenWriteOnly", denyWriteRead, denyNoneWrite, false},
        SharingCase{"WriterThenDenyWrite", denyNoneReadWrite, denyWriteRead, false},
        SharingCase{"DenyAllThenReader", denyAllRead, denyNoneRead, false},
        SharingCase{"ReaderThenDenyAll", denyNoneRead, denyAllRead, false},
        SharingCase{"DenyReadThenReader", denyReadRead, denyNoneRead, false},
        SharingCase{"DenyReadThenWriteOnly", denyReadRead, denyNoneWrite, true},
        SharingCase{"WriteOnlyDenyReadTwice", denyReadWrite, denyReadWrite, true},
        SharingCase{"ReaderThenDenyRead", denyNoneRead, denyReadWrite, false},
        SharingCase{"CompatibilityTwice", compatReadWrite, compatReadWrite, true},
        SharingCase{"CompatibilityThenDenyNone", compatReadWrite, denyNoneReadWrite, true},
        SharingCase{"DenyNoneThenCompatibility", denyNoneRead, compatReadWrite, true},
        SharingCase{"CompatibilityThenDenyWrite", compatRead, denyWriteRead, false},
        SharingCase{"DenyWriteThenCompatibilityReader", denyWriteRead, compatRead, false}),
    test_support::caseName);

struct CreateCase {
  const char* name;
  uint8_t held;
  bool allowed;
};
class DosCreateSharing : public DosSharing, public ::testing::WithParamInterface<CreateCase> {};

// The create call is given no sharing mode, so the outcome shows which one it acts with. With 0x40
// held it returns 0 and the file reads back empty; with 0x20 held it returns 32 and the old bytes
// are still there.
TEST_P(DosCreateSharing, CreateIsAReadWriteCompatibilityOpen) {
  int16_t held = -1;
  ASSERT_EQ(platform::dosOpen("SHARED.DAT", GetParam().held, held), 0);
  int16_t created = -1;
  const uint16_t error = platform::dosCreate("SHARED.DAT", 0, created);
  EXPECT_EQ(error, GetParam().allowed ? 0 : 32);
  // A refused create must not have emptied the file.
  EXPECT_EQ(readFile(dir.file("SHARED.DAT")), GetParam().allowed ? "" : contents);
}

// AgainstDenyRead fails though 0x30 leaves writing open to others, since the create asks for
// reading too.
INSTANTIATE_TEST_SUITE_P(
    Modes, DosCreateSharing,
    ::testing::Values(CreateCase{"AgainstReader", denyNoneRead, true},
                      CreateCase{"AgainstCompatibility", compatReadWrite, true},
                      CreateCase{"AgainstDenyWrite", denyWriteRead, false},
                      CreateCase{"AgainstDenyRead", denyReadRead, false},
                      CreateCase{"AgainstDenyAll", denyAllRead, false}),
    test_support::caseName);

// Another copy of the door, in a child process: it runs `take` and holds what it
// took until release(), then runs `giveBack` and ends. The steps wait on pipes for
// as long as they take, never on a clock.
class OtherProcess {
 public:
  // Both pipes must exist before the fork so that the two processes share them. If a pipe or the
  // fork fails, holding() stays false, which a test has to check before it goes on.
  OtherProcess(bool (*take)(int16_t& handle), bool (*giveBack)(int16_t handle)) {
    if (pipe(toParent_) != 0 || pipe(toChild_) != 0) return;
    child_ = fork();
    if (child_ == 0) runChild(take, giveBack);
    // With the parent's copies of the child's ends closed, a child that dies before it reports
    // gives end of file here instead of a read that waits for good.
    close(toParent_[1]);
    close(toChild_[0]);
    holding_ = child_ > 0 && receiveByte(toParent_[0]);
  }
  ~OtherProcess() {
    close(toParent_[0]);
    // This must come before waitpid: a child still waiting for its go-ahead then reads end of file
    // and exits with 2. In the other order both would wait for each other.
    close(toChild_[1]);
    if (child_ > 0) waitpid(child_, nullptr, 0);
  }
  OtherProcess(const OtherProcess&) = delete;
  OtherProcess& operator=(const OtherProcess&) = delete;

  // True once the child holds what it took.
  bool holding() const { return holding_; }
  // Lets the child give back and end; true when it did so without a failure.
  bool release() {
    // The byte that comes back says that `giveBack` has run, not that it succeeded; the exit
    // status tells that.
    if (!sendByte(toChild_[1]) || !receiveByte(toParent_[0])) return false;
    int status = 0;
    const bool ended = waitpid(child_, &status, 0) == child_;
    // Already waited for, so the destructor must not do it again.
    child_ = -1;
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  // Leaves through _exit, so the child neither returns into the test nor runs the exit handlers
  // and stream flushes it inherited. Status 1 means nothing was taken or reported, 2 that the
  // parent went away, 3 that giving back failed.
  [[noreturn]] void runChild(bool (*take)(int16_t&), bool (*giveBack)(int16_t)) {
    close(toParent_[0]);
    // If the child kept its own copy of this writing end, its read below could not see end of file
    // when the parent closes.
    close(toChild_[1]);
    int16_t handle = -1;
    if (!take(handle) || !sendByte(toParent_[1])) _exit(1);
    if (!receiveByte(toChild_[0])) _exit(2);
    const bool gaveBack = giveBack(handle);
    sendByte(toParent_[1]);
    _exit(gaveBack ? 0 : 3);
  }
  static bool sendByte(int fd) { return write(fd, "x", 1) == 1; }
  // End of file (read gives 0) and an error (-1) both count as no byte.
  static bool receiveByte(int fd) {
    char byte = 0;
    return read(fd, &byte, 1) == 1;
  }

  int toParent_[2] = {-1, -1};
  int toChild_[2] = {-1, -1};
  pid_t child_ = -1;
  bool holding_ = false;
};

TEST_F(DosSharing, AnotherProcessDenyingWriteRefusesWritersUntilItCloses) {
  OtherProcess other(
      [](int16_t& handle) { return platform::dosOpen("SHARED.DAT", denyWriteRead, handle) == 0; },
      [](int16_t handle) { return platform::dosClose(handle) == 0; });
  ASSERT_TRUE(other.holding()) << "the other process could not open the file";

  int16_t handle = -1;
  EXPECT_EQ(platform::dosOpen("SHARED.DAT", denyNoneReadWrite, handle), 32);
  EXPECT_EQ(platform::dosCreate("SHARED.DAT", 0, handle), 32);
  EXPECT_EQ(readFile(dir.file("SHARED.DAT")), contents);
  // Reading beside it is allowed.
  ASSERT_EQ(platform::dosOpen("SHARED.DAT", denyNoneRead, handle), 0);
  EXPECT_EQ(platform::dosClose(handle), 0);

  ASSERT_TRUE(other.release());
  EXPECT_EQ(platform::dosOpen("SHARED.DAT", denyNoneReadWrite, handle), 0);
  // The 0x42 handle from the line above is still open; it denies nothing, so the create goes
  // through beside it.
  EXPECT_EQ(platform::dosCreate("SHARED.DAT", 0, handle), 0);
  EXPECT_EQ(readFile(dir.file("SHARED.DAT")), "");
}

TEST_F(DosSharing, ARegionLockedByAnotherProcessIsRefusedUntilItEnds) {
  // As the top-ten update does it: one byte far out, on a handle opened for reading.
  OtherProcess other(
      [](int16_t& handle) {
        // The file is 16 bytes long, so the locked byte lies far past its end; a lock needs no
        // data under it.
        return platform::dosOpen("SHARED.DAT", denyNoneRead, handle) == 0 &&
               platform::dosLockRegion(handle, 0x7FFFFF00, 1, true) == 0;
      },
      [](int16_t) { return true; });  // ending the process lets the lock go
  ASSERT_TRUE(other.holding()) << "the other process could not lock the region";
  int16_t handle = -1;
  ASSERT_EQ(platform::dosOpen("SHARED.DAT", denyNoneRead, handle), 0);
  // 33 is the DOS lock violation. The next offset is free, which shows that the other process
  // holds exactly one byte.
  EXPECT_EQ(platform::dosLockRegion(handle, 0x7FFFFF00, 1, true), 33);
  EXPECT_EQ(platform::dosLockRegion(handle, 0x7FFFFF01, 1, true), 0);
  // release() returns after waitpid, so the child and its lock are gone before the next try.
  ASSERT_TRUE(other.release());
  EXPECT_EQ(platform::dosLockRegion(handle, 0x7FFFFF00, 1, true), 0);
}

}  // namespace
