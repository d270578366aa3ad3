#include "wall/store/wall_store.h"

#include "platform/ascii.h"
#include "wall/store/dos_text_store.h"

ShortString WithoutControls(const ShortString& text) {
  ShortString kept;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint8_t c = text[i];
    // Every later caller's terminal and the sysop's log viewer would act on
    // these; the glyphs from 80h up are the caller's to use.
    if (c < 0x20 || c == ascii::kDel) continue;
    kept.Append(c);
  }
  return kept;
}

WallStore& TheWallStore() {
  static DosTextStore store;
  return store;
}
