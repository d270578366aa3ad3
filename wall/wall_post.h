// The door's use of the wall: its lines read for the screen, and a caller's
// comment put on it in place of the oldest line, with the record of who
// wrote it.
#pragma once

#include "platform/short_string.h"
#include "wall/posting_rules.h"
#include "wall/program_state.h"
#include "wall/store/wall_store.h"

// With [net] import_at_start: one short import of the point's mail, so the
// caller sees what other boards posted since the sysop's last event.
void ImportAtStart();
// Reads the lines for display, and the posts of the last day; any error is
// the fatal I/O end.
void LoadWall();
// Whether this caller may post, as the settings and the posts LoadWall
// read say.
PostingVerdict JudgeThisCaller();
// Tells the caller why he may not post, where the prompt stands.
void TellTheRefusal(const PostingVerdict& verdict);
// Puts the comment on the wall in place of the oldest line and logs it,
// waiting for the lock as a caller may be kept waiting (and telling him).
void PostComment(const ShortString& comment);
// The comment as it is stored: cut to 74 characters, cut before a Ctrl-Z,
// and without the bytes a terminal acts on; without pipe colour codes too
// when the wall takes them out ([wall] pipe_codes = "strip").
ShortString StoredComment(const ShortString& comment);
