#include "wall/banner.h"

#include "doorkit/output/ansi_color.h"

namespace {

// Colours on the banner's red band.
enum : std::uint8_t {
  kBlack = 0,
  kLightGrey = 7,
  kLightGreen = 10,
  kLightRed = 12,
  kYellow = 14,
  kWhite = 15,
};
constexpr std::uint8_t kRedBand = 4 << 4;

constexpr std::uint8_t kTopLeft = 0xDA, kTopRight = 0xBF, kBottomLeft = 0xC0, kBottomRight = 0xD9;
constexpr std::uint8_t kHorizontal = 0xC4, kVertical = 0xB3;
constexpr std::uint8_t kLeftGuillemet = 0xAE, kRightGuillemet = 0xAF;

constexpr const char* kArt[kArtRows] = {
    "            \xB1\xB2\xDB  \xDF\xDB\xDF \xDC\xDF\xDC \xDB \xDB \xDB\xDF\xDC \xDB\xDF\xDF \xDB      \xDB   \xDB "
    "\xDC\xDF\xDC \xDB   \xDB    \xDB\xB2\xB1           ",
    "            \xB0\xB1\xB2   \xDB  \xDB\xDF\xDB \xDF\xDC\xDF \xDB\xDF\xDC \xDB\xDF\xDF \xDB      \xDB \xDB \xDB "
    "\xDB\xDF\xDB \xDB   \xDB    \xB2\xB1\xB0           ",
    "             \xB0\xB1   \xDF  \xDF \xDF  \xDF  \xDF \xDF \xDF\xDF\xDF \xDF\xDF\xDF     \xDF \xDF  \xDF \xDF "
    "\xDF\xDF\xDF \xDF\xDF\xDF  \xB1\xB0            ",
    "          \xFA  t h e   o n l i n e r   w a l l  \xFA  leave your mark  \xFA          ",
};
// The art's top two rows glow yellow, the third burns light red, the motto is white.
constexpr std::uint8_t kArtColour[kArtRows] = {kYellow, kYellow, kLightRed, kWhite};

// A banner row under construction: colour changes are sent only when the
// colour really changes.
class Row {
 public:
  Row& Colour(std::uint8_t fore) {
    if (fore != colour_) {
      colour_ = fore;
      text_.Append(AnsiColorCode(fore | kRedBand));
    }
    return *this;
  }
  Row& Put(std::uint8_t fore, std::uint8_t c, int count = 1) {
    Colour(fore);
    for (int i = 0; i < count; ++i) text_.Append(c);
    return *this;
  }
  Row& Raw(const char* bytes) {
    text_.Append(bytes);
    return *this;
  }
  ShortString Done() {
    text_.Append("\r\n");
    return text_;
  }

 private:
  ShortString text_;
  int colour_ = -1;
};

}  // namespace

ShortString ArtRow(int row) { return ShortString(kArt[row - 1]); }

ShortString BannerRow(int row) {
  Row r;
  if (row == 1) {
    // Line wrap on, the screen cleared on black, then the band's red.
    r.Raw("\x1B[?7h\x1B[40m\x1B[2J\x1B[0;41m");
    return r.Put(kLightGrey, kTopLeft).Put(kLightGrey, kHorizontal, 77).Put(kBlack, kTopRight).Done();
  }
  if (row == 21) {
    r.Put(kLightGrey, kBottomLeft).Put(kBlack, kHorizontal, 77).Put(kBlack, kBottomRight);
    return r.Raw("\x1B[0m").Done();
  }
  // The outer frame is lit from the top left and shaded at the bottom
  // right; the inner frame the other way round, so the panel looks sunk.
  r.Put(kLightGrey, kVertical);
  if (row >= 2 && row <= 5) {
    const char* art = kArt[row - 2];
    for (int i = 0; i < kArtWidth; ++i) r.Put(kArtColour[row - 2], static_cast<std::uint8_t>(art[i]));
  } else if (row == 6) {
    r.Put(kYellow, ' ', 4).Put(kYellow, kLeftGuillemet).Put(kYellow, ' ');
    r.Put(kLightGreen, kHorizontal).Put(kLightRed, kHorizontal, 3).Put(kYellow, kHorizontal, 57);
    r.Put(kLightRed, kHorizontal, 3).Put(kLightGreen, kHorizontal).Put(kLightGreen, ' ');
    r.Put(kYellow, kRightGuillemet).Put(kYellow, ' ', 4);
  } else if (row == 7) {
    r.Put(kBlack, kTopLeft).Put(kBlack, kHorizontal, 75).Put(kLightGrey, kTopRight);
  } else if (row <= 19) {
    // The panel is not written: it keeps the black of the cleared screen.
    r.Put(kBlack, kVertical).Raw("\x1B[75C").Put(kLightGrey, kVertical);
  } else {
    r.Put(kBlack, kBottomLeft).Put(kLightGrey, kHorizontal, 75).Put(kLightGrey, kBottomRight);
  }
  return r.Put(kBlack, kVertical).Done();
}
