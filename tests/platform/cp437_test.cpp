// Code page 437 against Unicode, both ways.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/cp437.h"

namespace {

// Pins the code page tables in both directions and the two conversions built on them, to UTF-8 and
// to plain terminal characters. Loops over the byte values check properties of the whole table,
// such as round trips and distinct glyphs, while short lists of known pairs anchor it to the real
// code page. The reverse lookup answers in an int, so that -1 can mean no glyph without colliding
// with a byte. The UTF-8 reader appends to its target and leaves it untouched on failure.
TEST(Cp437Test, EveryByteRoundTrips) {
  for (int b = 0; b < 256; ++b) {
    const char32_t u = cp437_to_unicode(static_cast<std::uint8_t>(b));
    EXPECT_EQ(unicode_to_cp437(u), b) << "byte " << b << " as U+" << std::hex << static_cast<int>(u);
  }
}

TEST(Cp437Test, NoTwoBytesShareAGlyph) {
  for (int a = 0; a < 256; ++a) {
    // Starting above a visits each pair once, and the fatal check stops at the first clash, so one
    // bad entry does not flood the log.
    for (int b = a + 1; b < 256; ++b) {
      ASSERT_NE(cp437_to_unicode(static_cast<std::uint8_t>(a)), cp437_to_unicode(static_cast<std::uint8_t>(b)))
          << a << " and " << b;
    }
  }
}

// Bytes below 0x20 stand for their pictures and not for control codes: 0x0D is a note, not a
// carriage return. 0xFF is the no-break space, which keeps it distinct from 0x20.
TEST(Cp437Test, KnownGlyphs) {
  const struct {
    std::uint8_t byte;
    char32_t unicode;
  } cases[] = {
      {0x01, U'\u263A'}, {0x02, U'\u263B'}, {0x03, U'\u2665'}, {0x07, U'\u2022'}, {0x0D, U'\u266A'}, {0x10, U'\u25BA'},
      {0x14, U'\u00B6'}, {0x1B, U'\u2190'}, {0x1F, U'\u25BC'}, {0x20, U' '},      {'A', U'A'},       {0x7E, U'~'},
      {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0x82, U'\u00E9'}, {0x9E, U'\u20A7'}, {0x9F, U'\u0192'}, {0xA9, U'\u2310'},
      {0xB0, U'\u2591'}, {0xB3, U'\u2502'}, {0xC4, U'\u2500'}, {0xC9, U'\u2554'}, {0xCD, U'\u2550'}, {0xDB, U'\u2588'},
      {0xDF, U'\u2580'}, {0xE0, U'\u03B1'}, {0xE1, U'\u00DF'}, {0xE6, U'\u00B5'}, {0xEC, U'\u221E'}, {0xF9, U'\u2219'},
      {0xFA, U'\u00B7'}, {0xFC, U'\u207F'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cp437_to_unicode(c.byte), c.unicode) << "byte " << int{c.byte};
  }
}

// These mappings go one way only. Beta becomes 0xE1, but 0xE1 turns back into U+00DF, the sharp s.
TEST(Cp437Test, LookAlikesTypedOnModernKeyboards) {
  EXPECT_EQ(unicode_to_cp437(U'\u03B2'), 0xE1) << "beta shares the sharp s";
  EXPECT_EQ(unicode_to_cp437(U'\u03BC'), 0xE6) << "mu shares the micro sign";
  EXPECT_EQ(unicode_to_cp437(U'\u2126'), 0xEA) << "the ohm sign is omega";
}

// U+0100 and U+00E3 show that letters are not reduced to their base letter, and 0x110000 is one
// past the last Unicode code point.
TEST(Cp437Test, CodePointsWithoutAGlyph) {
  for (char32_t u : {U'\u20AC', U'\u00E3', U'\u0100', U'\uFFFD', U'\U0001F600', char32_t{0x110000}}) {
    EXPECT_EQ(unicode_to_cp437(u), -1) << "U+" << std::hex << static_cast<int>(u);
  }
}

// A terminal without Unicode: every byte shows as printable ASCII or as a
// shape of the VT100 line-drawing set, never as a question mark it is not.
TEST(Cp437NarrowTest, EveryByteIsAsciiOrALineDrawingShape) {
  // In the line-drawing set these characters select shapes: 'q' is a horizontal line, 'x' a
  // vertical one.
  const std::string vt100_shapes = "`afgjklmnoqrstuvwxyz{|}~0";
  for (int b = 0; b < 256; ++b) {
    const NarrowGlyph n = cp437_narrow(static_cast<std::uint8_t>(b));
    EXPECT_GE(n.ch, 0x20) << "byte " << b;
    EXPECT_LE(n.ch, 0x7E) << "byte " << b;
    if (n.line_drawing) {
      EXPECT_NE(vt100_shapes.find(n.ch), std::string::npos) << "byte " << b;
    }
    if (b != '?' && b != 0xA8) {  // A8h is the inverted question mark
      EXPECT_NE(n.ch, '?') << "byte " << b;
    }
  }
}

// The boxes, shades and blocks of the code page, and only they among the
// pictures, go to the line-drawing set, so a shifted row of the table shows.
TEST(Cp437NarrowTest, BoxesAndBlocksAreLineDrawing) {
  for (int b = 0; b < 256; ++b) {
    const char32_t u = cp437_to_unicode(static_cast<std::uint8_t>(b));
    // This range covers the Unicode blocks Box Drawing and Block Elements. The small square of
    // 0xFE, U+25A0, lies just beyond it and so does not count.
    const bool box_or_block = u >= 0x2500 && u <= 0x259F;
    if (box_or_block) {
      EXPECT_TRUE(cp437_narrow(static_cast<std::uint8_t>(b)).line_drawing) << b;
    }
    // The equality works both ways: all 48 bytes from 0xB0 to 0xDF must be in the range and no
    // other byte may be.
    EXPECT_EQ(box_or_block, b >= 0xB0 && b <= 0xDF) << b;
  }
}

// The flag decides what ch means: 'q' with true is a line, with false it would be the letter.
// Single and double lines fold together, so 0xC4 and 0xCD both give 'q'. A few symbols outside the
// boxes use the set too, such as the degree sign 0xF8 as 'f'.
TEST(Cp437NarrowTest, KnownLookAlikes) {
  const struct {
    std::uint8_t byte;
    char ch;
    bool line_drawing;
  } cases[] = {
      {0xC4, 'q', true},  {0xCD, 'q', true},  {0xB3, 'x', true},  {0xBA, 'x', true},  {0xDA, 'l', true},
      {0xC9, 'l', true},  {0xBF, 'k', true},  {0xBB, 'k', true},  {0xC0, 'm', true},  {0xD9, 'j', true},
      {0xBC, 'j', true},  {0xC3, 't', true},  {0xB4, 'u', true},  {0xC1, 'v', true},  {0xC2, 'w', true},
      {0xC5, 'n', true},  {0xCE, 'n', true},  {0xB1, 'a', true},  {0xDB, '0', true},  {0xF8, 'f', true},
      {0xF1, 'g', true},  {0x9C, '}', true},  {0x04, '`', true},  {'A', 'A', false},  {' ', ' ', false},
      {'~', '~', false},  {0x00, ' ', false}, {0x82, 'e', false}, {0x9A, 'U', false}, {0xA4, 'n', false},
      {0xE1, 'B', false}, {0xFE, '*', false}, {0xFF, ' ', false}, {0x10, '>', false}, {0x7F, '^', false},
  };
  for (const auto& c : cases) {
    const NarrowGlyph n = cp437_narrow(c.byte);
    EXPECT_EQ(n.ch, c.ch) << "byte " << static_cast<int>(c.byte);
    EXPECT_EQ(n.line_drawing, c.line_drawing) << "byte " << static_cast<int>(c.byte);
  }
}

TEST(Cp437Test, EveryByteAsUtf8RoundTrips) {
  for (int b = 1; b < 256; ++b) {
    // Three bytes are enough because the glyphs of the code page all lie below U+10000. The text
    // is not treated as terminated, so the returned length goes with it.
    char bytes[3];
    int n = cp437_to_utf8(static_cast<std::uint8_t>(b), bytes);
    ShortString back;
    ASSERT_TRUE(utf8_to_cp437(std::string_view(bytes, static_cast<std::size_t>(n)), back)) << b;
    EXPECT_EQ(back, ShortString(std::string(1, static_cast<char>(b)))) << b;
  }
  char bytes[3];
  // One case for each length: U+2591 takes three bytes, U+00E9 two and an ASCII letter one.
  EXPECT_EQ(cp437_to_utf8(0xB0, bytes), 3);
  EXPECT_EQ(std::string(bytes, 3), "\xE2\x96\x91");
  EXPECT_EQ(cp437_to_utf8(0x82, bytes), 2);
  EXPECT_EQ(std::string(bytes, 2), "\xC3\xA9");
  EXPECT_EQ(cp437_to_utf8('A', bytes), 1);
}

// Several cases begin with a valid 'a', so a converter that appended as it went would leave
// "kepta" behind. The 256 letters of the last case are one more than a ShortString can hold, even
// before the text already in it.
TEST(Cp437Test, Utf8ThatTheCodePageCannotTakeIsRefusedWhole) {
  struct Case {
    const char* name;
    std::string utf8;
  } cases[] = {
      {"no glyph (euro)", "a\xE2\x82\xAC"},
      {"a lone continuation byte", "a\x80"},
      {"a cut sequence", "a\xC3"},
      {"an overlong slash", "\xC0\xAF"},
      {"a surrogate", "\xED\xA0\x80"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80"},
      {"0xFF", "\xFF"},
      {"too long", std::string(256, 'x')},
  };
  for (const Case& c : cases) {
    ShortString out("kept");
    EXPECT_FALSE(utf8_to_cp437(c.utf8, out)) << c.name;
    EXPECT_EQ(out, "kept") << c.name;
  }
  // On success the text is added after what is there: eight bytes of UTF-8 become five code page
  // bytes behind the 'x'.
  ShortString out("x");
  EXPECT_TRUE(utf8_to_cp437("\xC3\xA9t\xC3\xA9 \xCE\xB2", out));
  EXPECT_EQ(out, "x\x82t\x82 \xE1");
}

}  // namespace
