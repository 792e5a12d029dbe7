// Key input: local keys first, the caller's bytes, the sysop's keys, the purge.
#include <gtest/gtest.h>

#include <string>

#include "caller_line.h"
#include "door_io/key_input.h"
#include "serial/rings.h"
#include "support/door_texts.h"
#include "support/test_platform.h"
#include "support/door_run.h"
#include "support/named_cases.h"

namespace {

using test_support::PrintTo;

using door_test::DoorRun;
using namespace door_io_test;

// One row per poll: `typed` is queued first, then the extended key if there is one, and `polled`
// is expected both as pollKey's result and in lastKey.
struct LocalKeyCase {
  const char* name;
  std::string typed;
  // Wider than the uint8_t it is cast to later, so that -1 can mean no key while the codes from 0
  // to 255 stay usable.
  int extendedScanCode;  // -1: none
  uint8_t polled;
};
class PollKeyLocal : public testing::TestWithParam<LocalKeyCase> {};

TEST_P(PollKeyLocal, ReturnsTheKeyAndKeepsItInLastKey) {
  const LocalKeyCase& row = GetParam();
  DoorRun door;
  platform::test::typeKeys(row.typed);
  if (row.extendedScanCode >= 0) platform::test::typeExtendedKey(static_cast<uint8_t>(row.extendedScanCode));
  // No row expects 0xEE, so a poll that never ran cannot pass for one that returned 0.
  uint8_t polled = 0xEE;
  bool pendingAfter = true;
  EXPECT_EQ(door.runInProgram([&] {
    // With the break check off, the CtrlC row expects code 3 to come back like any other key and
    // the run to end with 0.
    platform::setConsoleBreakCheck(false);
    polled = pollKey();
    pendingAfter = platform::keyPressed();
  }),
            0);
  EXPECT_EQ(polled, row.polled);
  EXPECT_EQ(lastKey, row.polled);
  EXPECT_FALSE(pendingAfter) << "both codes of an extended key are taken";
  EXPECT_TRUE(door.dosOutput().empty());
}

// The extended rows expect 0 whatever the scan code, so by pollKey's result alone such a key looks
// the same as nothing pending.
const LocalKeyCase localKeyCases[] = {
    {"Nothing", "", -1, 0},
    {"Digit", "3", -1, '3'},
    {"LowerCaseLetterAsTyped", "q", -1, 'q'},
    {"Enter", "\r", -1, 13},
    {"CtrlC", "\x03", -1, 3},
    {"ExtendedKeyIsZero", "", 68, 0},
    {"ShiftF9LocalDoesNothing", "", 92, 0},
    {"ScanCodeLikeALetterIsStillZero", "", 0x1E, 0},
};

INSTANTIATE_TEST_SUITE_P(Keys, PollKeyLocal, testing::ValuesIn(localKeyCases),
                         test_support::caseName);

TEST(PollKey, ClearsLastKeyWhenNothingIsPending) {
  DoorRun door;
  // A stale value, so that the 0 checked below must have been stored by the poll itself.
  lastKey = 'X';
  door.runInProgram([] { pollKey(); });
  EXPECT_EQ(lastKey, 0);
}

TEST(PollKey, TakesOneKeyPerCall) {
  DoorRun door;
  platform::test::typeKeys("12");
  std::string polled;
  door.runInProgram([&] {
    polled += static_cast<char>(pollKey());
    polled += static_cast<char>(pollKey());
    // The third poll finds nothing and returns 0; adding '0' turns that into a visible character,
    // which makes the whole string "120".
    polled += static_cast<char>(pollKey() + '0');
  });
  EXPECT_EQ(polled, "120");
}

TEST(GetKey, WithNothingPendingReturnsZeroAtOnce) {
  DoorRun door;
  uint8_t key = 0xEE;
  // Nobody types during this run, so a getKey that waited for a key would never come back.
  door.runInProgram([&] { key = getKey(); });
  EXPECT_EQ(key, 0);
}

TEST(SysopKeys, ShiftF1InALocalRunEndsWithOneAndWritesNothing) {
  DoorRun door;
  platform::test::typeExtendedKey(84);
  bool returned = false;
  EXPECT_EQ(door.runInProgram([&] {
    platform::setConsoleBreakCheck(false);
    // The key is handled inside pollKey, which ends the program with code 1; the assignment after
    // it is there to show that control does not come back.
    pollKey();
    returned = true;
  }),
            1);
  EXPECT_FALSE(returned);
  EXPECT_TRUE(door.dosOutput().empty());
}

TEST(SysopKeys, ShiftF1OnARemoteCallTellsTheCaller) {
  DoorRun door;
  auto line = attachCaller(true);
  std::size_t before = 0;
  EXPECT_EQ(door.runInProgram([&] {
    platform::setConsoleBreakCheck(false);
    openCallerPort();
    // Measured after the port is open, so that the comparison covers only what the key press adds
    // to the output.
    before = platform::test::dosOutput().size();
    platform::test::typeExtendedKey(84);
    pollKey();
  }),
            1);
  EXPECT_EQ(door.dosOutput().substr(before), "\r\n\r\n" + door_texts::sysopReturns + "\r\n");
}

TEST(PurgeInput, DiscardsEveryLocalKey) {
  DoorRun door;
  platform::test::typeKeys("abc");
  platform::test::typeExtendedKey(84);  // not acted on while purging
  platform::test::typeKeys("d");
  bool pendingAfter = true;
  // Had the purge acted on code 84, the run would have ended with 1, as in the ShiftF1 tests, and
  // pendingAfter would still be true.
  EXPECT_EQ(door.runInProgram([&] {
    platform::setConsoleBreakCheck(false);
    purgeInput();
    pendingAfter = platform::keyPressed();
  }),
            0);
  EXPECT_FALSE(pendingAfter);
}

// ------------------------------------------------------------------ the caller's side

TEST(ReadRemoteByte, EmptyBufferGivesZero) {
  DoorRun door;
  uint8_t byte = 0xEE;
  door.runInProgram([&] { byte = readRemoteByte(); });
  EXPECT_EQ(byte, 0);
}

TEST(PollKey, CallersByteWinsOverALocalKeyInTheSamePoll) {
  DoorRun door;
  auto line = attachCaller(true);
  uint8_t polled = 0;
  bool localPending = true;
  door.runInProgram([&] {
    platform::setConsoleBreakCheck(false);
    openCallerPort();
    line->send("7");
    // Makes sure the byte has arrived before the poll, so that both sides have something to offer.
    // A failed ASSERT here leaves only the lambda; the expectations after the run are still
    // checked, against the initial values.
    ASSERT_TRUE(waitForReceived(1));
    platform::test::typeKeys("A");
    polled = pollKey();
    localPending = platform::keyPressed();
  });
  EXPECT_EQ(polled, '7');
  EXPECT_FALSE(localPending) << "the local key was read and lost";
}

TEST(PollKey, RemoteCallersByteAlone) {
  DoorRun door;
  auto line = attachCaller(true);
  uint8_t polled = 0;
  door.runInProgram([&] {
    openCallerPort();
    line->send("q");
    ASSERT_TRUE(waitForReceived(1));
    polled = pollKey();
  });
  EXPECT_EQ(polled, 'q');
}

TEST(PollKey, LocalRunNeverReadsTheLine) {
  DoorRun door;
  auto line = attachCaller(true);
  uint8_t polled = 0xEE;
  bool stillThere = false;
  door.runInProgram([&] {
    openCallerPort();
    line->send("q");
    ASSERT_TRUE(waitForReceived(1));
    // Switched to a local run only once the byte is in the receive buffer, so that pollKey and
    // purgeInput both have something they must leave alone.
    runState.remoteCaller = false;
    polled = pollKey();
    purgeInput();
    stillThere = rxAvailable();
  });
  EXPECT_EQ(polled, 0);
  EXPECT_TRUE(stillThere) << "a local purge leaves the serial side untouched";
}

TEST(PurgeInput, EmptiesTheCallersBuffer) {
  DoorRun door;
  auto line = attachCaller(true);
  bool stillThere = true;
  door.runInProgram([&] {
    openCallerPort();
    line->send("abc");
    // All three bytes must be in before the purge; one that came later would still be there
    // afterwards and fail the test.
    ASSERT_TRUE(waitForReceived(3));
    purgeInput();
    stillThere = rxAvailable();
  });
  EXPECT_FALSE(stillThere);
}

}  // namespace
