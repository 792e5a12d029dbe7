/*
 * Runs parseNumber over a table of texts and compares both the flag and the value. Leading spaces,
 * a sign and a $ before hexadecimal digits are accepted, while anything else around the digits
 * makes the whole text fail with the value 0.
 */
#include "common/parse_number.h"
#include "support/named_cases.h"

#include <gtest/gtest.h>

namespace {

using test_support::PrintTo;

struct Case {
  const char* name;
  const char* text;
  bool ok;
  // Compared for failing texts too, where it must be 0 and not the part read so far.
  int32_t value;
};
class ParseNumberTest : public testing::TestWithParam<Case> {};

TEST_P(ParseNumberTest, GivesValueAndFlag) {
  const Case& c = GetParam();
  const ParsedNumber n = parseNumber(c.text);
  EXPECT_EQ(n.ok, c.ok);
  EXPECT_EQ(n.value, c.value);
}

// Hexadecimal may fill all 32 bits, so $FFFFFFFF is -1, while decimal 2147483648 is one too large.
// The smallest value is written as -2147483647 - 1 because 2147483648 does not fit an int before
// the minus is applied.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseNumberTest,
    testing::Values(
        Case{"plain", "15", true, 15}, Case{"leadingSpaces", "   42", true, 42},
        Case{"plusSign", "+7", true, 7}, Case{"minusSign", "-5", true, -5},
        Case{"hex", "$1E", true, 30}, Case{"hexLowerCase", "$ff", true, 255},
        Case{"negativeHex", "-$10", true, -16}, Case{"hexAllBits", "$FFFFFFFF", true, -1},
        Case{"largest", "2147483647", true, 2147483647},
        Case{"tooLarge", "2147483648", false, 0}, Case{"hexTooLarge", "$100000000", false, 0},
        Case{"smallest", "-2147483648", true, -2147483647 - 1},
        Case{"belowTheSmallest", "-2147483649", false, 0},
        Case{"plusSignTooLarge", "+2147483648", false, 0},
        Case{"empty", "", false, 0}, Case{"spacesOnly", "   ", false, 0},
        Case{"signOnly", "-", false, 0}, Case{"dollarOnly", "$", false, 0},
        Case{"trailingSpace", "12 ", false, 0}, Case{"letter", "12a", false, 0},
        Case{"tab", "\t12", false, 0}, Case{"spaceAfterSign", "- 5", false, 0},
        Case{"hexDigitInDecimal", "1F", false, 0}, Case{"units", "2400 BPS", false, 0}),
    test_support::caseName);

}  // namespace
