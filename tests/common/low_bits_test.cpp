// The low-bits cuts keep the low bits of a 32-bit value, sign and all, and drop the rest.
#include "common/low_bits.h"
#include "support/named_cases.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  const char* name;
  int32_t value;
  int16_t signed16;
  uint16_t unsigned16;
  uint8_t unsigned8;
};
class LowBits : public testing::TestWithParam<Case> {};

TEST_P(LowBits, KeepTheLowBits) {
  const Case& c = GetParam();
  EXPECT_EQ(lowSigned16(c.value), c.signed16);
  EXPECT_EQ(lowUnsigned16(c.value), c.unsigned16);
  EXPECT_EQ(lowUnsigned8(c.value), c.unsigned8);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LowBits,
    testing::Values(Case{"Small", 42, 42, 42, 42}, Case{"PastSixteenBits", 70000, 4464, 4464, 112},
                    Case{"TopBitOfSixteen", 40000, -25536, 40000, 64}, Case{"PastEightBits", 257, 257, 257, 1},
                    Case{"MinusOne", -1, -1, 65535, 255}, Case{"MostNegative", INT32_MIN, 0, 0, 0}),
    test_support::caseName);

}  // namespace
