// The share-aware text file driver: the text-line rules, the status codes and the
// pending-status rule, buffered writing, the share modes it opens with, and the
// failures of the DOS calls under it.
#include "share_file/shared_text_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/dos_files.h"
#include "platform/dos/host_files.h"
#include "platform/platform.h"
#include "share_file/shared_text_io.h"
#include "share_file/shared_text_status.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/named_cases.h"

namespace fs = std::filesystem;
using host_files::readFile;
using host_files::ScopedEnv;
using host_files::writeFile;

namespace {

using test_support::PrintTo;

// The pending status, fileOpenMode and the reported DOS version are global, so the fixture puts
// them back around each test. Several tests end with a file still open and count on TearDown to
// close it.
class SharedFiles : public ::testing::Test {
 protected:
  void SetUp() override { resetSharedFiles(); }
  void TearDown() override {
    dos::closeAllFiles();
    // SharedFileModes reports other DOS versions, and the share mode chosen depends on the
    // version.
    dos::setReportedVersion({6, 22});
    resetSharedFiles();
  }

  // Assigns the record to `name` and opens it for reading, with the status checked.
  // The record is the caller's: it points at its own buffer, so it is never copied.
  void openForReading(SharedTextFile& file, const std::string& name) {
    assignShared(file, CountedString(name));
    openRead(file);
    // Reading the status also clears it; left pending, it would turn the test's later reads and
    // writes into no-ops.
    EXPECT_EQ(ioResult(), 0) << name;
  }

  TempDir dir;
};

// ---------------------------------------------------------------- text-line rules

struct LineCase {
  const char* name;
  std::string contents;
  // The most characters readLine returns. A longer line is cut there and its rest skipped, so with
  // 3, "abcdef" gives "abc" and the next call starts on the following line.
  std::size_t capacity;
  std::vector<std::string> lines;  // what readLine gives until the end
};
class SharedFileLines : public SharedFiles, public ::testing::WithParamInterface<LineCase> {};

TEST_P(SharedFileLines, ReadLineFollowsTheTextLineRules) {
  const LineCase& row = GetParam();
  writeFile(dir.file("LINES.TXT"), row.contents);
  SharedTextFile file;
  // Written as LINES.TXT and opened in lower case: names are matched without regard to case, as
  // under DOS.
  assignShared(file, "lines.txt");
  openRead(file);
  ASSERT_EQ(ioResult(), 0);
  for (std::size_t i = 0; i < row.lines.size(); ++i) {
    // Asked before each read, so an end test that consumed a character would damage the line
    // compared next.
    EXPECT_FALSE(atEnd(file)) << "before line " << i;
    EXPECT_EQ(readLine(file, row.capacity).str(), row.lines[i]) << "line " << i;
    EXPECT_EQ(ioResult(), 0);
  }
  // Past the end: the end test holds, and every further line is empty without error.
  for (int extra = 0; extra < 3; ++extra) {
    EXPECT_TRUE(atEnd(file));
    EXPECT_EQ(readLine(file, row.capacity).str(), "");
    EXPECT_EQ(ioResult(), 0);
  }
  closeShared(file);
  EXPECT_EQ(ioResult(), 0);
}

const std::string longLine(300, 'x');
// With 127 characters plus the CR the first buffer is full, and the LF arrives with the next
// refill. The driver has to remember that it still owes the skip, or the second line would come
// out as "\nz".
const std::string firstBuffer(127, 'a');  // its CR ends the first 128 bytes

INSTANTIATE_TEST_SUITE_P(
    Rules, SharedFileLines,
    ::testing::Values(
        LineCase{"CrLf", "one\r\ntwo\r\n", 255, {"one", "two"}},
        LineCase{"CrAlone", "one\rtwo\r", 255, {"one", "two"}},
        LineCase{"LfAloneIsData", "one\ntwo\n", 255, {"one\ntwo\n"}},
        LineCase{"LfBeforeTheCrIsData", "a\n\r\nb", 255, {"a\n", "b"}},
        LineCase{"SecondCrIsAnEmptyLine", "a\r\r\nb", 255, {"a", "", "b"}},
        LineCase{"LastLineWithoutLineEnd", "one\r\ntwo", 255, {"one", "two"}},
        LineCase{"CtrlZEndsTheFile", "one\r\ntw\x1Ao\r\nthree\r\n", 255, {"one", "tw"}},
        LineCase{"CtrlZAtTheStartOfALine", "one\r\n\x1Atwo", 255, {"one"}},
        LineCase{"EmptyFile", "", 255, {}},
        LineCase{"LongLineIsCutAndItsRestSkipped", longLine + "\r\nnext\r\n", 255,
                 {std::string(255, 'x'), "next"}},
        LineCase{"SmallCapacity", "abcdef\r\nxy", 3, {"abc", "xy"}},
        LineCase{"LineEndAcrossTwoBuffers", firstBuffer + "\r\nz", 255, {firstBuffer, "z"}},
        LineCase{"LineAcrossTwoBuffers", std::string(200, 'b') + "\r\nz", 255,
                 {std::string(200, 'b'), "z"}}),
    test_support::caseName);

TEST_F(SharedFiles, AtEndIsTrueAtACtrlZAndConsumesNothing) {
  // The literal is split because c and d are hex digits and would otherwise be read as part of the
  // \x1A escape.
  writeFile(dir.file("Z.TXT"), "ab\x1A" "cd");
  SharedTextFile file;
  openForReading(file, "Z.TXT");
  EXPECT_FALSE(atEnd(file));
  // A second call must give the same answer; had the first one consumed the "a", the line read
  // below would be "b".
  EXPECT_FALSE(atEnd(file));
  EXPECT_EQ(readLine(file).str(), "ab");
  EXPECT_TRUE(atEnd(file));
  EXPECT_TRUE(atEnd(file));
}

// ---------------------------------------------------------------- status codes

TEST_F(SharedFiles, WrongStateCodes) {
  // Each wrong call is followed by ioResult, since a pending status would make the next read or
  // write do nothing and hide its own code. 102 stands for a record without a name, 103 for
  // closing one that is not open, 104 for reading and 105 for writing in the wrong state.
  SharedTextFile unassigned;
  openRead(unassigned);
  EXPECT_EQ(ioResult(), 102);
  openCreate(unassigned);
  EXPECT_EQ(ioResult(), 102);
  // The refused openCreate left no file behind.
  EXPECT_TRUE(fs::is_empty(dir.path()));

  SharedTextFile closed;
  assignShared(closed, "CLOSED.TXT");
  closeShared(closed);
  EXPECT_EQ(ioResult(), 103);
  EXPECT_EQ(readLine(closed).str(), "");
  EXPECT_EQ(ioResult(), 104);
  // An error makes atEnd return false, not true. A loop that runs until atEnd therefore has to
  // look at ioResult too, or it would not stop on a failed file.
  EXPECT_FALSE(atEnd(closed));
  EXPECT_EQ(ioResult(), 104);
  writeString(closed, "text");
  EXPECT_EQ(ioResult(), 105);

  writeFile(dir.file("READ.TXT"), "line\r\n");
  SharedTextFile reading;
  openForReading(reading, "READ.TXT");
  writeLineEnd(reading);
  EXPECT_EQ(ioResult(), 105);
  // The refused line end reached neither the buffer nor the file.
  EXPECT_EQ(readFile(dir.file("READ.TXT")), "line\r\n");

  SharedTextFile writing;
  assignShared(writing, "WRITE.TXT");
  openCreate(writing);
  ASSERT_EQ(ioResult(), 0);
  EXPECT_FALSE(atEnd(writing));
  EXPECT_EQ(ioResult(), 104);
  closeShared(writing);
  EXPECT_EQ(ioResult(), 0);
  closeShared(writing);
  EXPECT_EQ(ioResult(), 103);
}

TEST_F(SharedFiles, AFailedOpenLeavesTheRecordClosed) {
  SharedTextFile file;
  assignShared(file, "MISSING.TXT");
  openRead(file);
  EXPECT_EQ(ioResult(), 2);
  // A failed open leaves no handle behind, so the calls below report 104 and 105 just as for a
  // record that was never opened.
  EXPECT_EQ(file.handle, -1);
  EXPECT_EQ(readLine(file).str(), "");
  EXPECT_EQ(ioResult(), 104);
  writeString(file, "x");
  EXPECT_EQ(ioResult(), 105);

  assignShared(file, "NODIR\\NEW.TXT");
  openCreate(file);
  // DOS code 3, path not found, in contrast to 2 for a missing file in a directory that exists.
  EXPECT_EQ(ioResult(), 3);
  EXPECT_EQ(file.mode, SharedFileMode::closed);
}

TEST_F(SharedFiles, IoResultReturnsTheStatusOnce) {
  SharedTextFile file;
  assignShared(file, "MISSING.TXT");
  openRead(file);
  EXPECT_EQ(ioResult(), 2);
  EXPECT_EQ(ioResult(), 0);
}

TEST_F(SharedFiles, APendingStatusStopsReadsAndWritesOnEveryFile) {
  writeFile(dir.file("GOOD.TXT"), "first\r\nsecond\r\n");
  SharedTextFile good;
  openForReading(good, "GOOD.TXT");
  SharedTextFile out;
  assignShared(out, "OUT.TXT");
  openCreate(out);
  ASSERT_EQ(ioResult(), 0);

  SharedTextFile missing;
  assignShared(missing, "MISSING.TXT");
  openRead(missing);  // status 2 is left pending
  // The status belongs to the driver as a whole, not to one record: the failed open of MISSING.TXT
  // also stops reads and writes on the two good files.
  EXPECT_EQ(readLine(good).str(), "");
  EXPECT_FALSE(atEnd(good));
  writeString(out, "lost");
  writeNumber(out, 42);
  writeLineEnd(out);
  readLine(missing);  // would be 104, but does nothing
  // Still the first code; the calls in between neither replaced nor cleared it.
  EXPECT_EQ(ioResult(), 2);

  // Nothing was consumed or buffered while the status waited.
  EXPECT_EQ(readLine(good).str(), "first");
  writeString(out, "kept");
  // Sets status 2 again with "kept" still in the buffer, so the close below runs while a status is
  // pending.
  openRead(missing);
  // A close still writes out what was buffered before the status came, and the
  // status stays for its reader.
  closeShared(out);
  EXPECT_EQ(readFile(dir.file("OUT.TXT")), "kept");
  EXPECT_EQ(ioResult(), 2);
  EXPECT_EQ(ioResult(), 0);
}

// ---------------------------------------------------------------- writing

TEST_F(SharedFiles, OpenCreateEmptiesTheFileAndWritesOnlyFullBuffers) {
  // Longer than the first text written, so a file that was overwritten without being emptied would
  // show its old tail.
  writeFile(dir.file("TOP.TXT"), "an old list that is longer than ten bytes");
  SharedTextFile file;
  assignShared(file, "top.txt");
  openCreate(file);
  ASSERT_EQ(ioResult(), 0);
  EXPECT_EQ(readFile(dir.file("TOP.TXT")), "");
  writeString(file, "0123456789");
  EXPECT_EQ(readFile(dir.file("TOP.TXT")), "");
  writeString(file, CountedString(std::string(117, 'a')));  // 127 bytes buffered
  EXPECT_EQ(readFile(dir.file("TOP.TXT")), "");
  writeString(file, "bc");  // the 128th byte fills the buffer
  // 10 + 117 + 2 = 129 bytes have been written. The "b" completes the 128-byte buffer, which goes
  // out, and the "c" waits in the next one until the close.
  EXPECT_EQ(readFile(dir.file("TOP.TXT")).size(), 128u);
  closeShared(file);
  EXPECT_EQ(ioResult(), 0);
  EXPECT_EQ(readFile(dir.file("TOP.TXT")), "0123456789" + std::string(117, 'a') + "bc");
}

TEST_F(SharedFiles, WrittenLinesReadBack) {
  SharedTextFile file;
  assignShared(file, "ROUND.TXT");
  openCreate(file);
  writeString(file, "Jane Caller");
  writeLineEnd(file);
  writeNumber(file, 0);
  writeString(file, " ");
  // Written as a subtraction because 2147483648 does not fit a 32-bit int, so the smallest value
  // cannot be spelled as one negated literal.
  writeNumber(file, -2147483647 - 1);
  writeString(file, " ");
  writeNumber(file, 2147483647);
  writeLineEnd(file);
  closeShared(file);
  ASSERT_EQ(ioResult(), 0);
  EXPECT_EQ(readFile(dir.file("ROUND.TXT")), "Jane Caller\r\n0 -2147483648 2147483647\r\n");
  // Closing keeps the assigned name, so the same record can be opened again without assignShared.
  openRead(file);
  EXPECT_EQ(readLine(file).str(), "Jane Caller");
  EXPECT_EQ(readLine(file).str(), "0 -2147483648 2147483647");
  EXPECT_TRUE(atEnd(file));
  EXPECT_EQ(ioResult(), 0);
}

TEST_F(SharedFiles, ReopeningAFileOpenForWritingWritesItOutFirst) {
  SharedTextFile file;
  assignShared(file, "REOPEN.TXT");
  openCreate(file);
  writeString(file, "buffered");
  writeLineEnd(file);
  // Opened without a close first. The buffered line is not in the file yet, so openRead has to
  // write it out before it reuses the buffer, or the read below would find an empty file.
  openRead(file);
  ASSERT_EQ(ioResult(), 0);
  EXPECT_EQ(readLine(file).str(), "buffered");
}

TEST_F(SharedFiles, ANameIsCutAtSixtyFourCharacters) {
  // 69 characters, of which the first 64 are kept; the cut raises no error, and the file is
  // created under the shortened name.
  const std::string name = std::string(64, 'N') + "EXTRA";
  SharedTextFile file;
  assignShared(file, CountedString(name));
  EXPECT_EQ(std::string(file.name.data()), name.substr(0, 64));
  openCreate(file);
  closeShared(file);
  ASSERT_EQ(ioResult(), 0);
  EXPECT_TRUE(fs::exists(dir.file(name.substr(0, 64))));
}

// ---------------------------------------------------------------- share modes

struct ShareModeCase {
  const char* name;
  uint8_t code;
  uint8_t dosMajor;
  uint8_t mode;
};
class SharedFileModes : public SharedFiles, public ::testing::WithParamInterface<ShareModeCase> {};

// Codes 0 and 3 ask for a sharing mode, deny write 0x20 and deny none 0x40, and fall back to plain
// 0x00 under DOS 2, which has no sharing modes. Code 2 gives read/write, 0x02, under both
// versions.
TEST_P(SharedFileModes, SelectShareModeFollowsTheDosVersion) {
  dos::setReportedVersion({GetParam().dosMajor, 0});
  // A value that no row expects, so a call that left the mode unchanged would fail.
  fileOpenMode = 0x77;
  selectShareMode(GetParam().code);
  EXPECT_EQ(fileOpenMode, GetParam().mode);
}

INSTANTIATE_TEST_SUITE_P(Codes, SharedFileModes,
                         ::testing::Values(ShareModeCase{"QuestionFileDos3", 0, 3, 0x20},
                                           ShareModeCase{"QuestionFileDos2", 0, 2, 0x00},
                                           ShareModeCase{"DefaultDos6", 2, 6, 0x02},
                                           ShareModeCase{"DefaultDos2", 2, 2, 0x02},
                                           ShareModeCase{"ReadingDos6", 3, 6, 0x40},
                                           ShareModeCase{"ReadingDos2", 3, 2, 0x00}),
                         test_support::caseName);

struct DriverCall {
  const char* name;
  // A plain function pointer is enough, as the lambdas in the table capture nothing.
  void (*call)(SharedTextFile& file);
};
class SharedFileOpenMode : public SharedFiles, public ::testing::WithParamInterface<DriverCall> {};

TEST_P(SharedFileOpenMode, IsTwoAfterEveryOpenAndClose) {
  writeFile(dir.file("EXISTS.TXT"), "x\r\n");
  SharedTextFile file;
  assignShared(file, "EXISTS.TXT");
  fileOpenMode = 0x20;
  GetParam().call(file);
  // Throws the status away: two of the rows fail on purpose, and here only the mode counts.
  ioResult();
  EXPECT_EQ(fileOpenMode, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, SharedFileOpenMode,
    ::testing::Values(DriverCall{"OpenRead", [](SharedTextFile& f) { openRead(f); }},
                      DriverCall{"OpenCreate", [](SharedTextFile& f) { openCreate(f); }},
                      DriverCall{"FailedOpenRead",
                                 [](SharedTextFile& f) {
                                   assignShared(f, "MISSING.TXT");
                                   openRead(f);
                                 }},
                      DriverCall{"FailedOpenCreate",
                                 [](SharedTextFile& f) {
                                   assignShared(f, "NODIR\\X.TXT");
                                   openCreate(f);
                                 }},
                      DriverCall{"CloseAfterReading",
                                 [](SharedTextFile& f) {
                                   openRead(f);
                                   // The open has just set the mode to 2, so it is changed again;
                                   // otherwise the row would pass even if the close did not touch
                                   // it.
                                   fileOpenMode = 0x20;
                                   closeShared(f);
                                 }},
                      DriverCall{"CloseAfterWriting",
                                 [](SharedTextFile& f) {
                                   openCreate(f);
                                   fileOpenMode = 0x20;
                                   closeShared(f);
                                 }}),
    test_support::caseName);

TEST_F(SharedFiles, ReadingLetsOthersInAndWritingIsACompatibilityOpen) {
  writeFile(dir.file("TOP.TXT"), "list\r\n");
  SharedTextFile reading;
  openForReading(reading, "TOP.TXT");
  int16_t handle = -1;
  // Deny none: another copy may read and rewrite the file meanwhile.
  ASSERT_EQ(platform::dosOpen("TOP.TXT", 0x42, handle), 0);
  EXPECT_EQ(platform::dosClose(handle), 0);
  // 0x12 asks to shut others out, which DOS refuses with 32, a sharing violation, while the driver
  // holds the file open for reading.
  EXPECT_EQ(platform::dosOpen("TOP.TXT", 0x12, handle), 32);
  closeShared(reading);

  SharedTextFile writing;
  assignShared(writing, "TOP.TXT");
  openCreate(writing);
  ASSERT_EQ(ioResult(), 0);
  // The file is now open in compatibility mode. An open that names a sharing mode, 0x20, is
  // refused, while another compatibility open, 0x02, gets in.
  EXPECT_EQ(platform::dosOpen("TOP.TXT", 0x20, handle), 32);
  ASSERT_EQ(platform::dosOpen("TOP.TXT", 0x02, handle), 0);
  EXPECT_EQ(platform::dosClose(handle), 0);
  closeShared(writing);
  EXPECT_EQ(ioResult(), 0);
}

TEST_F(SharedFiles, OpenCreateIsRefusedWhileAnotherOpenDeniesWriting) {
  writeFile(dir.file("QUESTION.DAT"), "records");
  int16_t held = -1;
  ASSERT_EQ(platform::dosOpen("QUESTION.DAT", 0x20, held), 0);
  SharedTextFile file;
  assignShared(file, "QUESTION.DAT");
  openCreate(file);
  EXPECT_EQ(ioResult(), 32);
  // The refusal comes before the file is emptied, so the holder's records survive.
  EXPECT_EQ(readFile(dir.file("QUESTION.DAT")), "records");
}

// ---------------------------------------------------------------- failing DOS calls

// A file that cannot grow: the file-size limit makes every write past it fail as a
// full disk does.
TEST_F(SharedFiles, AFailedWriteOutReportsItsError) {
  // Runs in a child process so that the size limit does not reach the other tests. The child
  // returns its findings as text, and the comparison happens in the parent, where a failure is
  // reported.
  const std::string seen = test_support::inChildProcess([] {
    test_support::limitFileSize(0);
    SharedTextFile file;
    assignShared(file, "FULL.TXT");
    openCreate(file);
    std::string result = std::to_string(ioResult());
    writeString(file, CountedString(std::string(100, 'x')));
    result += " " + std::to_string(ioResult());  // still in the buffer
    // 100 + 100 bytes pass the 128-byte buffer, which forces the first write-out, and that one
    // fails.
    writeString(file, CountedString(std::string(100, 'y')));
    result += " " + std::to_string(ioResult());
    writeString(file, "z");
    // The close fails with 39 as well, yet the record still ends up closed, so a full disk does
    // not leave it stuck open.
    closeShared(file);
    result += " " + std::to_string(ioResult());
    result += file.mode == SharedFileMode::closed ? " closed" : " open";
    return result;
  });
  EXPECT_EQ(seen, "0 0 39 39 closed");
}

TEST_F(SharedFiles, AFailedWriteOutAtCloseReportsItsError) {
  const std::string seen = test_support::inChildProcess([] {
    test_support::limitFileSize(0);
    SharedTextFile file;
    assignShared(file, "full.txt");
    openCreate(file);
    // Ten bytes do not fill the buffer, so writing them reports 0 and the error appears at the
    // close. A caller that checks ioResult only after its writes would miss it.
    writeString(file, "ten bytes!");
    std::string result = std::to_string(ioResult());
    closeShared(file);
    result += " " + std::to_string(ioResult());
    result += file.mode == SharedFileMode::closed ? " closed" : " open";
    return result;
  });
  EXPECT_EQ(seen, "0 39 closed");
}

TEST_F(SharedFiles, AFailedRefillReportsItsError) {
  // Makes the process's own memory file reachable as P:\MEM. On Linux it opens normally, but
  // reading at offset 0 fails, which gives a read error without a faulty disk.
  ScopedEnv drive("QUANDREL_DRIVE_P", "/proc/self");
  SharedTextFile file;
  openForReading(file, "P:\\MEM");
  EXPECT_EQ(readLine(file).str(), "");
  EXPECT_EQ(ioResult(), 30);
  // The end test has to refill the empty buffer as well, so it meets the same error: it answers
  // false and leaves 30 in the status.
  EXPECT_FALSE(atEnd(file));
  EXPECT_EQ(ioResult(), 30);
}

TEST_F(SharedFiles, AFailedCloseReportsItsError) {
  writeFile(dir.file("CLOSE.TXT"), "x");
  SharedTextFile file;
  openForReading(file, "CLOSE.TXT");
  // The handle goes away under the driver, so its own close fails.
  ASSERT_EQ(platform::dosClose(file.handle), 0);
  closeShared(file);
  // DOS code 6, invalid handle. The record is closed and the mode set back to 2 all the same, so
  // the record can be used again.
  EXPECT_EQ(ioResult(), 6);
  EXPECT_EQ(file.mode, SharedFileMode::closed);
  EXPECT_EQ(fileOpenMode, 2);
}

}  // namespace
