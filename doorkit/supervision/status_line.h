// The local status line on rows 24-25: the caller's data, or the key help.
#pragma once

void DrawStatusLine(bool full);

struct StatusState {
  bool statusHelp = false;
};
