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

using host_files::readFile;
using host_files::writeFile;

namespace {

// Access in the low bits, sharing in bits 4-6.
constexpr uint8_t compatRead = 0x00;
constexpr uint8_t compatReadWrite = 0x02;
constexpr uint8_t denyAllRead = 0x10;
constexpr uint8_t denyWriteRead = 0x20;
constexpr uint8_t denyReadRead = 0x30;
constexpr uint8_t denyReadWrite = 0x31;
constexpr uint8_t denyNoneRead = 0x40;
constexpr uint8_t denyNoneWrite = 0x41;
constexpr uint8_t denyNoneReadWrite = 0x42;

constexpr const char* contents = "keep these bytes";

class DosSharing : public ::testing::Test {
 protected:
  void SetUp() override { writeFile(dir.file("SHARED.DAT"), contents); }
  void TearDown() override { dos::closeAllFiles(); }
  TempDir dir;
};

struct SharingCase {
  const char* label;
  uint8_t first;
  uint8_t second;
  bool allowed;
};

class DosSharingMatrix : public DosSharing, public ::testing::WithParamInterface<SharingCase> {};

TEST_P(DosSharingMatrix, SecondOpenAgainstFirst) {
  const SharingCase& row = GetParam();
  int16_t first = -1;
  ASSERT_EQ(platform::dosOpen("SHARED.DAT", row.first, first), 0);
  int16_t second = -1;
  const uint16_t error = platform::dosOpen("shared.dat", row.second, second);
  EXPECT_EQ(error, row.allowed ? 0 : 32);
  if (!row.allowed) {
    EXPECT_EQ(second, -1);
    // Once the first open is closed, the refused one goes through.
    ASSERT_EQ(platform::dosClose(first), 0);
    EXPECT_EQ(platform::dosOpen("SHARED.DAT", row.second, second), 0);
  }
}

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
    [](const auto& info) { return std::string(info.param.label); });

struct CreateCase {
  const char* label;
  uint8_t held;
  bool allowed;
};

class DosCreateSharing : public DosSharing, public ::testing::WithParamInterface<CreateCase> {};

TEST_P(DosCreateSharing, CreateIsAReadWriteCompatibilityOpen) {
  int16_t held = -1;
  ASSERT_EQ(platform::dosOpen("SHARED.DAT", GetParam().held, held), 0);
  int16_t created = -1;
  const uint16_t error = platform::dosCreate("SHARED.DAT", 0, created);
  EXPECT_EQ(error, GetParam().allowed ? 0 : 32);
  // A refused create must not have emptied the file.
  EXPECT_EQ(readFile(dir.file("SHARED.DAT")), GetParam().allowed ? "" : contents);
}

INSTANTIATE_TEST_SUITE_P(Modes, DosCreateSharing,
                         ::testing::Values(CreateCase{"AgainstReader", denyNoneRead, true},
                                           CreateCase{"AgainstCompatibility", compatReadWrite, true},
                                           CreateCase{"AgainstDenyWrite", denyWriteRead, false},
                                           CreateCase{"AgainstDenyRead", denyReadRead, false},
                                           CreateCase{"AgainstDenyAll", denyAllRead, false}),
                         [](const auto& info) { return std::string(info.param.label); });

// One byte through a pipe, waiting as long as it takes; false when the other end
// closed without sending.
bool sendByte(int fd) { return write(fd, "x", 1) == 1; }
bool receiveByte(int fd) {
  char byte = 0;
  return read(fd, &byte, 1) == 1;
}

TEST_F(DosSharing, AnotherProcessDenyingWriteRefusesWritersUntilItCloses) {
  int toParent[2];
  int toChild[2];
  ASSERT_EQ(pipe(toParent), 0);
  ASSERT_EQ(pipe(toChild), 0);
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    // The other copy of the door: holds the question file open with deny write.
    close(toParent[0]);
    close(toChild[1]);
    int16_t handle = -1;
    const bool opened = platform::dosOpen("SHARED.DAT", denyWriteRead, handle) == 0;
    if (!opened || !sendByte(toParent[1])) _exit(1);
    if (!receiveByte(toChild[0])) _exit(2);
    const bool closed = platform::dosClose(handle) == 0;
    sendByte(toParent[1]);
    _exit(closed ? 0 : 3);
  }
  close(toParent[1]);
  close(toChild[0]);
  ASSERT_TRUE(receiveByte(toParent[0])) << "the child could not open the file";

  int16_t handle = -1;
  EXPECT_EQ(platform::dosOpen("SHARED.DAT", denyNoneReadWrite, handle), 32);
  EXPECT_EQ(platform::dosCreate("SHARED.DAT", 0, handle), 32);
  EXPECT_EQ(readFile(dir.file("SHARED.DAT")), contents);
  // Reading beside it is allowed.
  ASSERT_EQ(platform::dosOpen("SHARED.DAT", denyNoneRead, handle), 0);
  EXPECT_EQ(platform::dosClose(handle), 0);

  ASSERT_TRUE(sendByte(toChild[1]));
  ASSERT_TRUE(receiveByte(toParent[0]));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(platform::dosOpen("SHARED.DAT", denyNoneReadWrite, handle), 0);
  EXPECT_EQ(platform::dosCreate("SHARED.DAT", 0, handle), 0);
  EXPECT_EQ(readFile(dir.file("SHARED.DAT")), "");
  close(toParent[0]);
  close(toChild[1]);
}

}  // namespace
