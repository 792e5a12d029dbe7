// The code page 437 glyph table.
#include "common/cp437.h"
#include "support/named_cases.h"

#include <gtest/gtest.h>

#include <set>
#include <ostream>
#include <string>

namespace {

using test_support::PrintTo;

// A spot check of the table: the byte, the code point it must give, and a name that labels the
// row.
struct GlyphCase {
  const char* name;
  uint8_t character;
  char32_t glyph;
};

class Cp437Glyph : public testing::TestWithParam<GlyphCase> {};

TEST_P(Cp437Glyph, ShowsThePcGlyph) {
  EXPECT_EQ(cp437::cp437ToUnicode(GetParam().character), GetParam().glyph);
}

INSTANTIATE_TEST_SUITE_P(
    SpotRows, Cp437Glyph,
    testing::Values(GlyphCase{"Nul_blank", 0x00, U' '}, GlyphCase{"Smiley", 0x01, U'\u263A'},
                    GlyphCase{"Note", 0x0D, U'\u266A'}, GlyphCase{"ArrowLeft", 0x1B, U'\u2190'},
                    GlyphCase{"TriangleDown", 0x1F, U'\u25BC'}, GlyphCase{"Letter", 0x41, U'A'},
                    GlyphCase{"Tilde", 0x7E, U'~'}, GlyphCase{"House", 0x7F, U'\u2302'},
                    GlyphCase{"CCedilla", 0x80, U'\u00C7'}, GlyphCase{"EAcute", 0x82, U'\u00E9'},
                    GlyphCase{"Peseta", 0x9E, U'\u20A7'}, GlyphCase{"LightShade", 0xB0, U'\u2591'},
                    GlyphCase{"DoubleVertical", 0xBA, U'\u2551'}, GlyphCase{"DoubleTopRight", 0xBB, U'\u2557'},
                    GlyphCase{"DoubleBottomRight", 0xBC, U'\u255D'},
                    GlyphCase{"DoubleBottomLeft", 0xC8, U'\u255A'}, GlyphCase{"DoubleTopLeft", 0xC9, U'\u2554'},
                    GlyphCase{"DoubleHorizontal", 0xCD, U'\u2550'}, GlyphCase{"FullBlock", 0xDB, U'\u2588'},
                    GlyphCase{"SharpS", 0xE1, U'\u00DF'}, GlyphCase{"Infinity", 0xEC, U'\u221E'},
                    GlyphCase{"Square", 0xFE, U'\u25A0'}, GlyphCase{"NoBreakSpace", 0xFF, U'\u00A0'}),
    test_support::caseName);

// The set refuses a glyph it already holds, so two bytes sharing a glyph fail at the later one.
// Byte 0 is left out because it shows as a blank, the same glyph as the space at 0x20.
TEST(Cp437, EveryByteButNulHasItsOwnGlyph) {
  std::set<char32_t> seen;
  // An int counter, since a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int b = 1; b < 256; ++b) {
    EXPECT_TRUE(seen.insert(cp437::cp437ToUnicode(static_cast<uint8_t>(b))).second) << "byte " << b;
  }
}

// Bytes below 0x20 and 0x7F show as pictures of control codes, which the way back refuses, so the
// round trip leaves them out.
TEST(Cp437, PrintableAndHighBytesComeBackFromTheirGlyphs) {
  for (int b = 0x20; b < 256; ++b) {
    if (b == 0x7F) continue;
    const auto back = cp437::unicodeToCp437(cp437::cp437ToUnicode(static_cast<uint8_t>(b)));
    // ASSERT leaves the test when nothing came back, so the next line does not read an empty
    // optional.
    ASSERT_TRUE(back.has_value()) << "byte " << b;
    EXPECT_EQ(*back, b);
  }
}

TEST(Cp437, PicturesOfControlBytesAndForeignCharactersAreNotTyped) {
  EXPECT_FALSE(cp437::unicodeToCp437(U'\u263A'));  // would be Ctrl-A
  EXPECT_FALSE(cp437::unicodeToCp437(U'\u2302'));  // would be DEL
  EXPECT_FALSE(cp437::unicodeToCp437(U'\u20AC'));  // the euro is not on the PC
  EXPECT_FALSE(cp437::unicodeToCp437(U'\n'));
}

// One character for each UTF-8 length from one to four bytes, all put into the same string, so a
// call that replaced the text instead of appending would fail too. U+00E9, for example, becomes
// the two bytes C3 A9.
TEST(Cp437, Utf8FormsOfEachLength) {
  std::string out;
  cp437::appendUtf8(out, U'A');
  cp437::appendUtf8(out, U'\u00E9');
  cp437::appendUtf8(out, U'\u2554');
  cp437::appendUtf8(out, U'\U0001F600');
  EXPECT_EQ(out, "A\xC3\xA9\xE2\x95\x94\xF0\x9F\x98\x80");
}

}  // namespace
