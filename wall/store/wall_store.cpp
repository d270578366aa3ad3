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

bool SameName(const ShortString& a, const ShortString& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii::ToLower(a[i]) != ascii::ToLower(b[i])) return false;
  }
  return true;
}

int PostsOfTheLastDay(const WallPostHistory& history, const ShortString& poster, std::int64_t now) {
  int count = 0;
  for (int i = 0; i < history.count; ++i) {
    const WallPostHistory::Post& post = history.posts[i];
    if (post.time > now - kWallHistorySeconds && SameName(post.poster, poster)) ++count;
  }
  return count;
}

WallLineInfo PostedHere(const ShortString& poster, std::int64_t time, int node) {
  WallLineInfo info;
  info.poster = poster;
  info.time = time;
  info.node = node;
  info.origin = kThisBoard;
  return info;
}

WallStore& TheWallStore() {
  static DosTextStore store;
  return store;
}
