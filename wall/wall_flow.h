// The onliner wall: the program's own work.
#pragma once

#include "platform/short_string.h"

// The whole visit of one caller, from start-up to the end of the program.
[[noreturn]] void WallMain();

// The eleven wall lines and the two operations on the wall files.
struct WallState {
  ShortString wallLines[11];
};
extern WallState wallState;
void LoadWall();
void PostComment(const ShortString& comment);
