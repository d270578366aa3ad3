#include "wall/net/ftn_charset.h"

#include <cstddef>
#include <cstdint>

#include "platform/cp437.h"

namespace {

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

struct Name {
  const char* identifier;
  FtnCharset charset;
};
constexpr Name kNames[] = {
    {"CP437", FtnCharset::kCp437},    {"IBMPC", FtnCharset::kCp437},       {"UTF-8", FtnCharset::kUtf8},
    {"LATIN-1", FtnCharset::kLatin1}, {"ISO-8859-1", FtnCharset::kLatin1}, {"ASCII", FtnCharset::kAscii},
    {"US-ASCII", FtnCharset::kAscii},
};

// One code point from the front of text: its length, or 0 for a sequence
// that is no valid UTF-8 (overlong forms, surrogates, a cut sequence).
std::size_t DecodeUtf8(std::string_view text, char32_t& u) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(0);
  std::size_t n = 0;
  char32_t min = 0;
  if (lead < 0x80) {
    u = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    n = 2, u = lead & 0x1Fu, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    n = 3, u = lead & 0x0Fu, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    n = 4, u = lead & 0x07u, min = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    u = (u << 6) | (byte(i) & 0x3Fu);
  }
  if (u < min || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) return 0;
  return n;
}

// A code point from above ASCII as its CP437 byte; false when the code page
// has no letter for it. The pictures CP437 draws for the control bytes do
// not count: as bytes they would be controls again.
bool HighToCp437(char32_t u, std::uint8_t& byte) {
  const int c = unicode_to_cp437(u);
  if (c < 0x20 || c == 0x7F) return false;
  byte = static_cast<std::uint8_t>(c);
  return true;
}

}  // namespace

FtnCharset FtnCharsetOf(std::string_view value) {
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  if (value.empty()) return FtnCharset::kCp437;
  const std::size_t blank = value.find(' ');
  const std::string_view identifier = value.substr(0, blank);
  for (const Name& n : kNames) {
    if (SameLetters(identifier, n.identifier)) return n.charset;
  }
  return FtnCharset::kUnknown;
}

void FtnAppendAsCp437(FtnCharset charset, std::string_view text, ShortString& out) {
  while (!text.empty() && out.size() < ShortString::kCapacity) {
    const auto b = static_cast<std::uint8_t>(text[0]);
    if (b < 0x80) {
      out.Append(b);
      text.remove_prefix(1);
      continue;
    }
    std::uint8_t c = 0;
    switch (charset) {
      case FtnCharset::kCp437:
        out.Append(b);
        text.remove_prefix(1);
        break;
      case FtnCharset::kLatin1:
        // Latin-1 is the first 256 code points of Unicode.
        if (HighToCp437(b, c)) out.Append(c);
        text.remove_prefix(1);
        break;
      case FtnCharset::kUtf8: {
        char32_t u = 0;
        const std::size_t n = DecodeUtf8(text, u);
        if (n == 0) {
          text.remove_prefix(1);
          break;
        }
        if (HighToCp437(u, c)) out.Append(c);
        text.remove_prefix(n);
        break;
      }
      case FtnCharset::kAscii:
      case FtnCharset::kUnknown: text.remove_prefix(1); break;
    }
  }
}
