// A message's CHRS and its text brought to CP437.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "wall/net/ftn_charset.h"

namespace {

// Checks the two steps that bring a message to CP437: the CHRS value picks a character set, then
// the text is converted from that set. The helper starts from an empty ShortString, because the
// converter appends, and hands back a string that can be compared byte by byte. Expected texts are
// raw CP437 bytes, so \x94 stands for o umlaut and \x82 for e acute.
std::string AsCp437(FtnCharset charset, std::string_view text) {
  ShortString out;
  FtnAppendAsCp437(charset, text, out);
  return std::string(out.view());
}

TEST(FtnCharsetTest, KeysOnTheIdentifierAlone) {
  const struct {
    std::string_view value;
    FtnCharset charset;
  } cases[] = {
      {"", FtnCharset::kCp437},           {"CP437 2", FtnCharset::kCp437},    {"IBMPC 2", FtnCharset::kCp437},
      {"cp437", FtnCharset::kCp437},      {"UTF-8 4", FtnCharset::kUtf8},     {"UTF-8 2", FtnCharset::kUtf8},
      {"utf-8", FtnCharset::kUtf8},       {"LATIN-1 2", FtnCharset::kLatin1}, {"ISO-8859-1", FtnCharset::kLatin1},
      {"ASCII 0", FtnCharset::kAscii},    {"CP866 2", FtnCharset::kUnknown},  {"+7_FIDO 1", FtnCharset::kUnknown},
      {"UTF-88 4", FtnCharset::kUnknown}, {"  CP437 2", FtnCharset::kCp437},
  };
  // Case, leading blanks and the level number make no difference, and an empty value means CP437.
  // The identifier must match as a whole: "UTF-88" is unknown, not UTF-8 with something behind it.
  for (const auto& c : cases) EXPECT_EQ(FtnCharsetOf(c.value), c.charset) << c.value;
}

TEST(FtnCharsetTest, ConvertsToCp437) {
  const struct {
    const char* name;
    FtnCharset charset;
    std::string_view in;
    std::string_view out;
  } cases[] = {
      {"ASCII stays", FtnCharset::kUtf8, "Hello, world!", "Hello, world!"},
      {"UTF-8 letters", FtnCharset::kUtf8, "J\xC3\xB6rg Caf\xC3\xA9", "J\x94rg Caf\x82"},
      {"UTF-8 sharp s and box", FtnCharset::kUtf8, "\xC3\x9F\xE2\x95\x90", "\xE1\xCD"},
      {"UTF-8 euro dropped", FtnCharset::kUtf8, "5 \xE2\x82\xAC", "5 "},
      {"UTF-8 emoji dropped", FtnCharset::kUtf8, "a\xF0\x9F\x98\x80z", "az"},
      {"UTF-8 smiley glyph is no control byte", FtnCharset::kUtf8, "a\xE2\x98\xBAz", "az"},
      {"UTF-8 invalid bytes dropped", FtnCharset::kUtf8, "a\xFF\xC3z", "az"},
      {"UTF-8 overlong dropped", FtnCharset::kUtf8, "a\xC0\xAFz", "az"},
      {"UTF-8 surrogate dropped", FtnCharset::kUtf8, "a\xED\xA0\x80z", "az"},
      {"UTF-8 cut at the end", FtnCharset::kUtf8, "a\xC3", "a"},
      {"Latin-1 letters", FtnCharset::kLatin1, "J\xF6rg Caf\xE9", "J\x94rg Caf\x82"},
      {"Latin-1 no-break space", FtnCharset::kLatin1, "\xA0", "\xFF"},
      {"Latin-1 C1 controls dropped", FtnCharset::kLatin1, "a\x80\x9Fz", "az"},
      {"Latin-1 without a glyph dropped", FtnCharset::kLatin1, "\xE3", ""},
      {"CP437 passes", FtnCharset::kCp437, "\xB0\xB1\xDB\x82", "\xB0\xB1\xDB\x82"},
      {"ASCII set drops high bytes", FtnCharset::kAscii, "a\x82z", "az"},
      {"unknown set keeps 7 bits", FtnCharset::kUnknown, "\x8D\xE0\xA0 Moscow", " Moscow"},
      {"control bytes are the caller's", FtnCharset::kUtf8, "a\x01\x7Fz", "a\x01\x7Fz"},
  };
  // What has no usable CP437 letter is dropped, with no substitute put in its place. A bad lead
  // byte must not swallow its neighbour: in "a\xFF\xC3z" the z survives. The smiley U+263A is
  // glyph 1 in CP437, so converting it would create a control byte; a 0x01 already in the text
  // passes unchanged.
  for (const auto& c : cases) EXPECT_EQ(AsCp437(c.charset, c.in), c.out) << c.name;
}

TEST(FtnCharsetTest, StopsWhenTheTextIsFull) {
  ShortString out;
  // The 300 letters must exceed the capacity for this to test anything. The surplus is left out
  // and the string ends exactly full.
  FtnAppendAsCp437(FtnCharset::kUtf8, std::string(300, 'x'), out);
  EXPECT_EQ(out.size(), ShortString::kCapacity);
}

}  // namespace
