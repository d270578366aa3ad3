// The local status line on rows 24-25: the caller's data, or the key help.
#pragma once

#include "platform/console/console.h"
#include "doorkit/supervision/status_state.h"

// The door's text keeps the rows above the status line's two.
constexpr int kStatusRows = 2;
constexpr int kDoorLastRow = kScreenRows - kStatusRows;

// full: the window is cleared first, for a screen that may hold anything
// there; otherwise the fields are written over what the line shows.
void DrawStatusLine(bool full);
inline void RepaintStatusLine() { DrawStatusLine(true); }
inline void RefreshStatusLine() { DrawStatusLine(false); }
// HOME: the status line shows the key help instead of the caller, or back.
void ToggleStatusHelp();
