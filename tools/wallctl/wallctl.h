// tavrel-wallctl's pieces: the wall as the sysop's tool sees it (each line
// with the caller who posted it, when user.log tells), and the formats it
// is exported in.
#pragma once

#include <string>

#include "platform/short_string.h"
#include "wall/store/wall_store.h"

struct WallView {
  ShortString lines[kWallLinesKept];  // oldest first, as wall.dat holds them
  ShortString posters[kWallLinesKept];
  bool known[kWallLinesKept] = {};  // false: no record in user.log names a poster
};

// The exports, each as the bytes of the whole file.
std::string ExportAnsi(const WallView& wall);  // CP437 with colour, for a BBS screen
std::string ExportText(const WallView& wall);  // UTF-8, one comment a line
std::string ExportJson(const WallView& wall);  // UTF-8: line, text, poster
std::string ExportHtml(const WallView& wall);  // UTF-8, comments escaped
