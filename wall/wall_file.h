// The two wall files in the current directory: wall.dat, the last eleven
// comments oldest first, and user.log, the record of every comment and who
// wrote it.
#pragma once

#include "platform/short_string.h"

constexpr int kWallLines = 11;
constexpr std::size_t kWallLineLength = 74;

struct WallState {
  ShortString wallLines[kWallLines];
};
extern WallState wallState;

// Reads the eleven lines for display; any file error is the fatal I/O end.
void LoadWall();
// Puts the comment on the wall in place of the oldest line and logs it.
void PostComment(const ShortString& comment);
// The comment as it is stored: cut to 74 characters, cut before a Ctrl-Z,
// and without the bytes a terminal acts on.
ShortString StoredComment(const ShortString& comment);
