// The door's use of the wall: its lines read for the screen, and a caller's
// comment put on it in place of the oldest line, with the record of who
// wrote it.
#pragma once

#include "platform/short_string.h"
#include "wall/program_state.h"
#include "wall/store/wall_store.h"

// Reads the lines for display; any error is the fatal I/O end.
void LoadWall();
// Puts the comment on the wall in place of the oldest line and logs it,
// waiting for the lock as a caller may be kept waiting (and telling him).
void PostComment(const ShortString& comment);
// The comment as it is stored: cut to 74 characters, cut before a Ctrl-Z,
// and without the bytes a terminal acts on.
ShortString StoredComment(const ShortString& comment);
