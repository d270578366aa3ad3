// Code page 437, the character set of the door's texts, and Unicode: the one
// table that every side which shows or takes text as Unicode goes through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/short_string.h"

// The Unicode code point of a CP437 byte (0x00-0x1F and 0x7F as their
// glyphs: smileys, arrows, the house).
char32_t cp437_to_unicode(std::uint8_t c);
// The CP437 byte of a code point, or -1 when the code page has no glyph for it.
int unicode_to_cp437(char32_t u);

// What a terminal that takes no Unicode can show for a CP437 byte: the
// ASCII character nearest in shape, or, when line_drawing is set, the letter
// that selects the shape in the VT100 line-drawing set (double lines become
// single ones there). Printable ASCII stays itself.
struct NarrowGlyph {
  char ch;
  bool line_drawing;
};
NarrowGlyph cp437_narrow(std::uint8_t c);

// The byte's glyph as UTF-8 in out (room for 3 bytes: every glyph of the
// code page lies below U+10000); returns the number of bytes.
int cp437_to_utf8(std::uint8_t c, char* out);
// CP437 text as UTF-8, each byte as its glyph (for the programs' own output
// and start-up: it lives on the heap).
std::string cp437_to_utf8(const ShortString& text);
// UTF-8 text as CP437 bytes appended to out. False when the text is no
// valid UTF-8, holds a character the code page has no glyph for, or does
// not fit; out is then left as it was.
bool utf8_to_cp437(std::string_view text, ShortString& out);
