// Code page 437, the PC's character set, against Unicode. The control range
// 00h-1Fh and 7Fh are shown as the glyphs the PC's character generator has
// for them, since the console writes every byte other than CR, LF, BS and
// BEL as a picture.
#include <array>
#include <cstdint>

#include "platform/cp437.h"

namespace {

constexpr std::array<char16_t, 256> kCp437 = {
    // 00h-0Fh: the character generator's pictures for the control bytes.
    0x0000,
    0x263A,
    0x263B,
    0x2665,
    0x2666,
    0x2663,
    0x2660,
    0x2022,
    0x25D8,
    0x25CB,
    0x25D9,
    0x2642,
    0x2640,
    0x266A,
    0x266B,
    0x263C,
    0x25BA,
    0x25C4,
    0x2195,
    0x203C,
    0x00B6,
    0x00A7,
    0x25AC,
    0x21A8,
    0x2191,
    0x2193,
    0x2192,
    0x2190,
    0x221F,
    0x2194,
    0x25B2,
    0x25BC,
    // 20h-7Fh: ASCII, and the house at 7Fh.
    0x0020,
    0x0021,
    0x0022,
    0x0023,
    0x0024,
    0x0025,
    0x0026,
    0x0027,
    0x0028,
    0x0029,
    0x002A,
    0x002B,
    0x002C,
    0x002D,
    0x002E,
    0x002F,
    0x0030,
    0x0031,
    0x0032,
    0x0033,
    0x0034,
    0x0035,
    0x0036,
    0x0037,
    0x0038,
    0x0039,
    0x003A,
    0x003B,
    0x003C,
    0x003D,
    0x003E,
    0x003F,
    0x0040,
    0x0041,
    0x0042,
    0x0043,
    0x0044,
    0x0045,
    0x0046,
    0x0047,
    0x0048,
    0x0049,
    0x004A,
    0x004B,
    0x004C,
    0x004D,
    0x004E,
    0x004F,
    0x0050,
    0x0051,
    0x0052,
    0x0053,
    0x0054,
    0x0055,
    0x0056,
    0x0057,
    0x0058,
    0x0059,
    0x005A,
    0x005B,
    0x005C,
    0x005D,
    0x005E,
    0x005F,
    0x0060,
    0x0061,
    0x0062,
    0x0063,
    0x0064,
    0x0065,
    0x0066,
    0x0067,
    0x0068,
    0x0069,
    0x006A,
    0x006B,
    0x006C,
    0x006D,
    0x006E,
    0x006F,
    0x0070,
    0x0071,
    0x0072,
    0x0073,
    0x0074,
    0x0075,
    0x0076,
    0x0077,
    0x0078,
    0x0079,
    0x007A,
    0x007B,
    0x007C,
    0x007D,
    0x007E,
    0x2302,
    // 80h-AFh: accented letters, currency, Spanish punctuation.
    0x00C7,
    0x00FC,
    0x00E9,
    0x00E2,
    0x00E4,
    0x00E0,
    0x00E5,
    0x00E7,
    0x00EA,
    0x00EB,
    0x00E8,
    0x00EF,
    0x00EE,
    0x00EC,
    0x00C4,
    0x00C5,
    0x00C9,
    0x00E6,
    0x00C6,
    0x00F4,
    0x00F6,
    0x00F2,
    0x00FB,
    0x00F9,
    0x00FF,
    0x00D6,
    0x00DC,
    0x00A2,
    0x00A3,
    0x00A5,
    0x20A7,
    0x0192,
    0x00E1,
    0x00ED,
    0x00F3,
    0x00FA,
    0x00F1,
    0x00D1,
    0x00AA,
    0x00BA,
    0x00BF,
    0x2310,
    0x00AC,
    0x00BD,
    0x00BC,
    0x00A1,
    0x00AB,
    0x00BB,
    // B0h-DFh: shades, box drawing, blocks.
    0x2591,
    0x2592,
    0x2593,
    0x2502,
    0x2524,
    0x2561,
    0x2562,
    0x2556,
    0x2555,
    0x2563,
    0x2551,
    0x2557,
    0x255D,
    0x255C,
    0x255B,
    0x2510,
    0x2514,
    0x2534,
    0x252C,
    0x251C,
    0x2500,
    0x253C,
    0x255E,
    0x255F,
    0x255A,
    0x2554,
    0x2569,
    0x2566,
    0x2560,
    0x2550,
    0x256C,
    0x2567,
    0x2568,
    0x2564,
    0x2565,
    0x2559,
    0x2558,
    0x2552,
    0x2553,
    0x256B,
    0x256A,
    0x2518,
    0x250C,
    0x2588,
    0x2584,
    0x258C,
    0x2590,
    0x2580,
    // E0h-FFh: Greek letters and mathematics; FFh is a no-break space.
    0x03B1,
    0x00DF,
    0x0393,
    0x03C0,
    0x03A3,
    0x03C3,
    0x00B5,
    0x03C4,
    0x03A6,
    0x0398,
    0x03A9,
    0x03B4,
    0x221E,
    0x03C6,
    0x03B5,
    0x2229,
    0x2261,
    0x00B1,
    0x2265,
    0x2264,
    0x2320,
    0x2321,
    0x00F7,
    0x2248,
    0x00B0,
    0x2219,
    0x00B7,
    0x221A,
    0x207F,
    0x00B2,
    0x25A0,
    0x00A0,
};

// Look-alikes a sysop's keyboard may produce for glyphs the code page
// drew in one shape for two uses (the German sharp s doubles as beta, the
// micro sign as mu, the ohm sign as omega).
struct Alias {
  char32_t unicode;
  std::uint8_t byte;
};
constexpr Alias kAliases[] = {
    {0x03B2, 0xE1},  // Greek small beta
    {0x03BC, 0xE6},  // Greek small mu
    {0x2126, 0xEA},  // ohm sign
    {0x2211, 0xE4},  // n-ary summation
    {0x220A, 0xEE},  // small element of
    {0x2205, 0xED},  // empty set
};

// Look-alikes for the bytes outside printable ASCII, in the order of kCp437.
// The letters of line-drawing shapes (boxes, shades, blocks, and a few
// symbols the VT100 set has: diamond, bullet, pound, pi, plus-minus, less or
// equal, greater or equal, degree) are listed in kLineDrawingBytes.
constexpr char kNarrowLow[] =
    " oo*`**~#o#oodd*"   // 00h-0Fh
    "><|!PS-|^v><L-^v";  // 10h-1Fh
constexpr char kNarrowHigh[] =
    "CueaaaaceeeiiiAA"   // 80h-8Fh
    "EaAooouuyOUc}YPf"   // 90h-9Fh
    "aiounNao?--%%!<>"   // A0h-AFh
    "aaaxuuukkuxkjjjk"   // B0h-BFh
    "mvwtqnttmlvwtqnv"   // C0h-CFh
    "vwwmmllnnjl00000"   // D0h-DFh
    "aBG{EsutOOOd8oen"   // E0h-EFh
    "=gzy||/~f~.vn2* ";  // F0h-FFh
static_assert(sizeof kNarrowLow == 0x20 + 1 && sizeof kNarrowHigh == 0x80 + 1);
constexpr std::uint8_t kLineDrawingBytes[] = {0x04, 0x07, 0x9C, 0xE3, 0xF1, 0xF2, 0xF3, 0xF8, 0xF9};

bool is_line_drawing(std::uint8_t c) {
  if (c >= 0xB0 && c <= 0xDF) return true;
  for (std::uint8_t b : kLineDrawingBytes) {
    if (b == c) return true;
  }
  return false;
}

}  // namespace

NarrowGlyph cp437_narrow(std::uint8_t c) {
  if (c >= 0x20 && c < 0x7F) return {static_cast<char>(c), false};
  if (c == 0x7F) return {'^', false};  // the house
  const char ch = c < 0x20 ? kNarrowLow[c] : kNarrowHigh[c - 0x80];
  return {ch, is_line_drawing(c)};
}

char32_t cp437_to_unicode(std::uint8_t c) { return kCp437[c]; }

int unicode_to_cp437(char32_t u) {
  if (u < 0x80) return static_cast<int>(u);
  // Typed text is rare and short; a scan of the upper half costs nothing.
  for (int b = 0x80; b < 0x100; ++b) {
    if (kCp437[b] == u) return b;
  }
  for (int b = 0x01; b < 0x20; ++b) {
    if (kCp437[b] == u) return b;
  }
  if (u == kCp437[0x7F]) return 0x7F;
  for (const Alias& a : kAliases) {
    if (a.unicode == u) return a.byte;
  }
  return -1;
}

int cp437_to_utf8(std::uint8_t c, char* out) {
  char32_t u = kCp437[c];
  if (u < 0x80) {
    out[0] = static_cast<char>(u);
    return 1;
  }
  if (u < 0x800) {
    out[0] = static_cast<char>(0xC0 | (u >> 6));
    out[1] = static_cast<char>(0x80 | (u & 0x3F));
    return 2;
  }
  out[0] = static_cast<char>(0xE0 | (u >> 12));
  out[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
  out[2] = static_cast<char>(0x80 | (u & 0x3F));
  return 3;
}

namespace {

// One code point from the front of text: its length, or 0 for a sequence
// that is no valid UTF-8 (overlong forms and surrogates included).
std::size_t decode_utf8(std::string_view text, char32_t& u) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  std::uint8_t lead = byte(0);
  std::size_t n;
  char32_t min;
  if (lead < 0x80) {
    u = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    n = 2, u = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    n = 3, u = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    n = 4, u = lead & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    u = (u << 6) | (byte(i) & 0x3F);
  }
  if (u < min || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

bool utf8_to_cp437(std::string_view text, ShortString& out) {
  ShortString result = out;
  while (!text.empty()) {
    char32_t u;
    std::size_t n = decode_utf8(text, u);
    if (n == 0) return false;
    int c = unicode_to_cp437(u);
    if (c < 0 || result.size() == ShortString::kCapacity) return false;
    result.Append(static_cast<std::uint8_t>(c));
    text.remove_prefix(n);
  }
  out = result;
  return true;
}

std::string cp437_to_utf8(const ShortString& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char bytes[3];
    out.append(bytes, static_cast<std::size_t>(cp437_to_utf8(text[i], bytes)));
  }
  return out;
}
