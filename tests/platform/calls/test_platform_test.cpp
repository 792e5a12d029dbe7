// The test platform's virtual clock and scripted actions, and the random numbers.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/calls/clock.h"
#include "platform/platform.h"
#include "support/test_platform.h"

namespace {

using namespace platform;

// Checks the virtual clock, the scripted actions and the random numbers of the test platform. Time
// passes virtually in delay, idle and advanceMs, so exact milliseconds can be expected. Actions
// handed over with at, afterOutputChars and everyIdle run inside later platform calls and leave
// what they saw in trace or in static variables, since they capture nothing. Each test starts from
// a reset platform and an empty trace.
std::vector<std::string> trace;

class TestPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::reset();
    trace.clear();
  }
};

TEST_F(TestPlatformTest, IdleAndDelayLetVirtualTimePass) {
  idle();
  idle();
  EXPECT_EQ(machineMicros(), 2 * 54'925u) << "each idle with nothing due sleeps one BIOS tick";
  test::reset();
  delay(1234);
  EXPECT_EQ(test::nowMs(), 1234u);
  EXPECT_EQ(machineMicros(), 1'234'000u);
  // 1234 + 66 makes 1300 ms, read below as 1 second and 30 hundredths.
  test::advanceMs(66);
  EXPECT_EQ(timeOfDay().second, 1);
  EXPECT_EQ(timeOfDay().hundredths, 30);
}

TEST_F(TestPlatformTest, ClockStartsAtTheOptionsAndCrossesMidnightIntoTheNextDay) {
  test::reset({.start = {23, 59, 59, 50}, .date = {1996, 2, 28}});
  EXPECT_EQ(timeOfDay().hour, 23);
  EXPECT_EQ(date().day, 28);
  test::advanceMs(500);
  TimeOfDay now = timeOfDay();
  EXPECT_EQ(now.hour, 0);
  EXPECT_EQ(now.minute, 0);
  EXPECT_EQ(now.second, 0);
  EXPECT_EQ(now.hundredths, 0);
  EXPECT_EQ(date().month, 2);
  EXPECT_EQ(date().day, 29);  // 1996 is a leap year
}

// Only the reading jumps. The 45 seconds after 8:30:15 lead to 8:31:00, while the elapsed time
// counts on as 3000 + 45'000 = 48'000 ms.
TEST_F(TestPlatformTest, SetTimeMovesTheClockButNotTheDate) {
  test::advanceMs(3000);
  test::setTime({8, 30, 15, 0});
  EXPECT_EQ(timeOfDay().hour, 8);
  EXPECT_EQ(timeOfDay().minute, 30);
  EXPECT_EQ(timeOfDay().second, 15);
  EXPECT_EQ(date().day, 7);
  test::advanceMs(45'000);
  EXPECT_EQ(timeOfDay().minute, 31);
  EXPECT_EQ(timeOfDay().second, 0);
  EXPECT_EQ(test::nowMs(), 48'000u);
}

TEST_F(TestPlatformTest, TimedActionsRunOnceInTimeOrderAtTheirMoment) {
  static std::vector<uint64_t> seenAt;
  seenAt.clear();
  test::at(30, [] { seenAt.push_back(test::nowMs()); });
  test::at(10, [] { seenAt.push_back(test::nowMs()); });
  // The added 1000 tells the two actions due at 10 apart: 10 before 1010 shows that equal times
  // run in the order given.
  test::at(10, [] { seenAt.push_back(1000 + test::nowMs()); });
  // A platform call at time 0, when neither moment has come, must start nothing.
  keyPressed();
  EXPECT_TRUE(seenAt.empty());
  delay(100);
  EXPECT_EQ(seenAt, (std::vector<uint64_t>{10, 1010, 30}));
  delay(100);
  EXPECT_EQ(seenAt.size(), 3u);
}

TEST_F(TestPlatformTest, TimedActionRunsAtTheFirstPlatformCallAfterItsTime) {
  // Due at once, so it has to run inside keyPressed before that looks for a key.
  test::at(0, [] { test::typeKeys("k"); });
  EXPECT_TRUE(keyPressed());
}

TEST_F(TestPlatformTest, AnswerWaitLoopSeesAKeyTypedLater) {
  test::at(2500, [] { test::typeKeys("2"); });
  int passes = 0;
  while (!keyPressed()) {
    idle();
    ++passes;
  }
  // 45 ticks of 54'925 microseconds reach 2471.6 ms. A full 46th would end at 2526.6, so that
  // sleep is cut short at 2500.
  EXPECT_EQ(passes, 46) << "45 whole BIOS ticks, then the sleep the key ended";
  EXPECT_EQ(test::nowMs(), 2500u) << "woken when the key came";
  EXPECT_EQ(readKey(), '2');
}

// The action runs when the third character is about to be written, so it sees only the first two.
TEST_F(TestPlatformTest, OutputActionRunsBeforeTheNthCharacter) {
  static std::string seenOutput;
  test::afterOutputChars(3, [] { seenOutput = test::dosOutput(); });
  for (char c : std::string("abcdef")) dosPutChar(static_cast<uint8_t>(c));
  EXPECT_EQ(seenOutput, "ab");
}

TEST_F(TestPlatformTest, OutputCountStartsFromWhenTheActionIsGiven) {
  static std::string seenOutput;
  dosPutChar('x');
  dosPutChar('y');
  test::afterOutputChars(1, [] { seenOutput = test::dosOutput(); });
  dosPutChar('z');
  EXPECT_EQ(seenOutput, "xy");
}

TEST_F(TestPlatformTest, EveryIdleRunsUntilItReturnsFalse) {
  static int calls;
  calls = 0;
  // The calls return true, true and false; after the third the action is dropped and the other
  // seven idles leave the count alone.
  test::everyIdle([] { return ++calls < 3; });
  for (int i = 0; i < 10; ++i) idle();
  EXPECT_EQ(calls, 3);
}

// The first action starts at 5 ms and its own delay carries the clock past 20, yet the second must
// wait until the first has finished. It still runs before the outer delay returns, as the trace is
// compared right after.
TEST_F(TestPlatformTest, ActionCallingThePlatformDoesNotStartOtherActions) {
  test::at(5, [] {
    trace.push_back("first");
    delay(50);  // time passes, the second action waits for the next call
    trace.push_back("first done");
  });
  test::at(20, [] { trace.push_back("second"); });
  delay(10);
  EXPECT_EQ(trace, (std::vector<std::string>{"first", "first done", "second"}));
}

TEST_F(TestPlatformTest, ResetForgetsEverythingOfTheLastTest) {
  test::typeKeys("abc");
  test::at(1, [] { trace.push_back("stale"); });
  dosPutChar('q');
  setWindow(1, 1, 80, 24);
  test::reset();
  // Passes the moment of the stale action, which would show in the trace if reset had kept it.
  delay(5);
  EXPECT_TRUE(trace.empty());
  EXPECT_FALSE(keyPressed());
  EXPECT_EQ(test::dosOutput(), "");
  EXPECT_EQ(test::rowText(1), std::string(80, ' '));
  EXPECT_EQ(screen().windowBottom, 25);
  EXPECT_EQ(test::nowMs(), 5u);
}

// ---- random numbers

std::vector<uint32_t> draws(uint32_t range, int count) {
  std::vector<uint32_t> values;
  for (int i = 0; i < count; ++i) values.push_back(randomBelow(range));
  return values;
}

TEST_F(TestPlatformTest, RandomIsDeterministicFromTheSeed) {
  test::reset({.randomSeed = 7});
  randomize();
  std::vector<uint32_t> first = draws(1000, 20);
  test::reset({.randomSeed = 7});
  randomize();
  EXPECT_EQ(draws(1000, 20), first);
  test::reset({.randomSeed = 8});
  randomize();
  // With twenty draws below 1000, two seeds giving the same row by chance is next to impossible.
  EXPECT_NE(draws(1000, 20), first);
}

TEST_F(TestPlatformTest, RandomStaysInRangeAndReachesEveryValue) {
  // A range of 0 holds no value to draw, and the answer is 0 rather than a division by zero.
  EXPECT_EQ(randomBelow(0), 0u);
  EXPECT_EQ(randomBelow(1), 0u);
  std::set<uint32_t> seen;
  for (uint32_t value : draws(7, 2000)) {
    ASSERT_LT(value, 7u);
    seen.insert(value);
  }
  // 2000 draws give each of the 7 values about 286 hits, so a missing one is not bad luck.
  EXPECT_EQ(seen.size(), 7u);
}

TEST_F(TestPlatformTest, RandomHasNoModuloBiasForALargeRange) {
  // With 3 * 2^30 a plain modulo would make the lowest third twice as likely as
  // the others; uniform draws fall below 2^30 about a third of the time.
  const uint32_t range = 3u << 30;
  int low = 0;
  const int count = 30000;
  for (uint32_t value : draws(range, count)) {
    ASSERT_LT(value, range);
    if (value < (1u << 30)) ++low;
  }
  // Plain modulo would give about one half here, as two of the four quarters of the 32-bit range
  // land in the lowest third. Chance moves a fair share by only about 0.003, far inside the 0.03
  // allowed.
  EXPECT_NEAR(low / static_cast<double>(count), 1.0 / 3.0, 0.03);
}

}  // namespace
