// The colour builder: an attribute byte as the SGR sequence that gives it.
#include <gtest/gtest.h>

#include <string>

#include "doorkit/output/ansi_color.h"

namespace {

// One row of the table. The name becomes the test's suffix, so it must be unique and made of
// letters and digits.
struct ColourCase {
  const char* name;
  // Sixteen bits wide, so that a row can carry a high byte, as 0x0107 does.
  std::uint16_t attribute;
  const char* sequence;
};

// 0x1E traced: bit 3 is set, giving ;1, the low three bits are 6, giving ;33, and bits 4 to 6 are
// 1, giving ;44.
const ColourCase kColourCases[] = {
    {"LightGreyOnBlack", 0x07, "\x1B[0;37;40m"},      {"BlackOnBlack", 0x00, "\x1B[0;30;40m"},
    {"YellowOnBlue", 0x1E, "\x1B[0;1;33;44m"},        {"BlackOnLightGrey", 0x70, "\x1B[0;30;47m"},
    {"BlinkingBrightRed", 0x8C, "\x1B[0;5;1;31;40m"}, {"Everything", 0xFF, "\x1B[0;5;1;37;47m"},
    {"HighByteIgnored", 0x0107, "\x1B[0;37;40m"},     {"BlueOnRed", 0x41, "\x1B[0;34;41m"},
    {"CyanOnBrown", 0x63, "\x1B[0;36;43m"},           {"MagentaOnGreen", 0x25, "\x1B[0;35;42m"},
    {"GreenOnMagenta", 0x52, "\x1B[0;32;45m"},        {"RedOnCyan", 0x34, "\x1B[0;31;46m"},
    {"BrownOnBlackBlink", 0x86, "\x1B[0;5;33;40m"},
};

class AnsiColorTable : public ::testing::TestWithParam<ColourCase> {};

TEST_P(AnsiColorTable, Sequence) {
  const ColourCase& c = GetParam();
  EXPECT_EQ(AnsiColorCode(c.attribute), c.sequence);
}

INSTANTIATE_TEST_SUITE_P(AnsiColor, AnsiColorTable, ::testing::ValuesIn(kColourCases),
                         [](const ::testing::TestParamInfo<ColourCase>& info) { return std::string(info.param.name); });

// The sum behind 14: ESC [ 0 takes three, blink and bright two each, the two colours three each,
// and the m one.
TEST(AnsiColorCode, LongestIsFourteenCharacters) {
  std::size_t longest = 0;
  for (int a = 0; a < 256; ++a) {
    std::size_t n = AnsiColorCode(static_cast<std::uint16_t>(a)).size();
    if (n > longest) longest = n;
  }
  EXPECT_EQ(longest, 14u);
  EXPECT_EQ(AnsiColorCode(0xFF).size(), 14u);
}

// Reset, blink, bright, foreground, background, in that order, always both colours.
TEST(AnsiColorCode, PartsInFixedOrder) {
  for (int a = 0; a < 256; ++a) {
    // The 0 resets first because blink and bright stay on until taken back; without it, grey after
    // 0x8C would still blink.
    std::string expected = "\x1B[0";
    if (a & 0x80) expected += ";5";
    if (a & 0x08) expected += ";1";
    // The attribute has blue in bit 0 and red in bit 2, SGR the reverse, so 1 and 4 change places,
    // as do 3 and 6.
    static const char kAnsiDigit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};
    expected += ";3";
    expected += kAnsiDigit[a & 7];
    expected += ";4";
    expected += kAnsiDigit[(a >> 4) & 7];
    expected += "m";
    EXPECT_EQ(AnsiColorCode(static_cast<std::uint16_t>(a)).view(), expected) << "attribute " << a;
  }
}

TEST(AnsiColorCode, OnlyTheLowByteCounts) {
  for (int a = 0; a < 256; ++a) {
    EXPECT_EQ(AnsiColorCode(static_cast<std::uint16_t>(0xAB00 | a)), AnsiColorCode(static_cast<std::uint16_t>(a)));
  }
}

}  // namespace
