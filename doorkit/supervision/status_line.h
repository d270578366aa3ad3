// The local status line on rows 24-25: the caller's data, or the key help.
#pragma once

#include "platform/console/console.h"

// The door's text keeps the rows above the status line's two.
constexpr int kStatusRows = 2;
constexpr int kDoorLastRow = kScreenRows - kStatusRows;

void DrawStatusLine(bool full);

struct StatusState {
  bool statusHelp = false;
};
