/*
 * Checks that a CountedString cuts text without an error at 255 characters or at a smaller
 * capacity given by the caller, and which characters upperCaseLetter changes.
 */
#include "common/counted_string.h"

#include <gtest/gtest.h>

#include <string>

TEST(CountedString, CutsAtItsCapacity) {
  const std::string longText(300, 'x');
  EXPECT_EQ(CountedString(longText).length, 255);
  EXPECT_EQ(CountedString(longText, 14).view(), std::string(14, 'x'));
}

// After 250 characters five places are left, so of the seven appended only bcdef go in.
TEST(CountedString, AppendStopsAtTheCapacity) {
  CountedString text(std::string(250, 'a'));
  text.append("bcdefgh");
  EXPECT_EQ(text.length, 255);
  EXPECT_EQ(text.view().substr(250), "bcdef");
  EXPECT_EQ(joined(CountedString("abc"), "defg", 5).view(), "abcde");
}

TEST(CountedString, UpperCasesOnlyPlainLetters) {
  std::string text = "local /l \x84z{`@";
  for (char& c : text) c = upperCaseLetter(c);
  EXPECT_EQ(text, "LOCAL /L \x84Z{`@");
}
