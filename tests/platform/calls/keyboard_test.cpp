// Keyboard buffer and the console's own Ctrl-Break check.
#include <gtest/gtest.h>

#include "platform/calls/keyboard.h"
#include "platform/platform.h"
#include "support/test_platform.h"

namespace {

using namespace platform;

// Each test starts from a reset platform: the key buffer empty, the virtual clock at 0, which the
// 500 ms check below counts on.
class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override { test::reset(); }
};

TEST_F(KeyboardTest, ExtendedKeyIsZeroThenItsScanCode) {
  test::typeKeys("a");
  test::typeExtendedKey(84);
  test::typeKeys("b");
  EXPECT_EQ(readKey(), 'a');
  EXPECT_EQ(readKey(), 0);
  EXPECT_TRUE(keyPressed());
  // Between the zero and this read the key is only half taken. A caller that stopped there would
  // later take 84 for the letter T.
  EXPECT_EQ(readKey(), 84);
  EXPECT_EQ(readKey(), 'b');
  EXPECT_FALSE(keyPressed());
}

TEST_F(KeyboardTest, ReadKeyWaitsIdlingUntilAKeyArrives) {
  test::at(500, [] { test::typeKeys("7"); });
  EXPECT_EQ(readKey(), '7');
  EXPECT_GE(test::nowMs(), 500u);
  // The wait passes time in idle steps, so the key may be noticed a little after 500 ms, hence a
  // range instead of an exact time.
  EXPECT_LT(test::nowMs(), 520u);
}

TEST_F(KeyboardTest, ClearKeyboardEmptiesTheBuffer) {
  test::typeKeys("abc");
  clearKeyboard();
  EXPECT_FALSE(keyPressed());
}

TEST_F(KeyboardTest, ReadKeyWithTheBreakCheckOnEndsTheRunOnCtrlC) {
  EXPECT_EQ(test::run([] {
              test::typeKeys("\x03");
              readKey();
            }),
            255);
}

TEST_F(KeyboardTest, ReadKeyWithTheBreakCheckOffGivesCtrlCAsAKey) {
  // Static because the body handed to run captures nothing; cleared by hand because a static keeps
  // its value when the test is repeated.
  static uint8_t key;
  key = 0;
  EXPECT_EQ(test::run([] {
              setConsoleBreakCheck(false);
              test::typeKeys("\x03");
              key = readKey();
              consoleWrite("after");
            }),
            0);
  EXPECT_EQ(key, 3);
}

TEST_F(KeyboardTest, ConsoleWriteWithTheBreakCheckOnEndsTheRunOnCtrlC) {
  EXPECT_EQ(test::run([] {
              test::typeKeys("\x03");
              consoleWrite("never shown");
            }),
            255);
  // Row 1 stays blank: the break is acted on before the first character is put on the screen.
  EXPECT_EQ(test::rowText(1).substr(0, 5), "     ");
}

}  // namespace
