// The wall as the door shows it.
#pragma once

#include "platform/short_string.h"
#include "wall/store/wall_store.h"

struct WallState {
  ShortString wallLines[kWallLinesShown];  // oldest first
  WallLineInfo lineInfo[kWallLinesShown];  // what is known of each
};
