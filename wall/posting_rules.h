// Who may post on the wall, as the sysop's [wall] settings say, and what
// counts as a comment at all. Asked before the caller is offered the
// prompt, so that a caller who may not post is told why instead; the limit
// of posts a day again under the wall's lock, where another node's post of
// the same caller would show.
#pragma once

#include <cstdint>

#include "platform/short_string.h"
#include "wall/settings_state.h"
#include "wall/store/wall_store.h"

struct PostingVerdict {
  enum class Refusal {
    None,
    Level,     // the caller's security level is below min_level
    Twit,      // the caller's name or alias is among the twits
    DayLimit,  // the caller posted posts_per_day times in the last day
  };
  Refusal refusal = Refusal::None;
  int level = 0;       // the caller's
  int minLevel = 0;    // the setting's
  int postsToday = 0;  // the caller's posts of the last day
  int perDay = 0;      // the setting's
};

// The caller of DoorInfo, posting as name, against the settings and the
// posts of the last day as of now. The sysop's local logon has no level of
// its own and is not held to min_level.
PostingVerdict JudgePoster(const WallSettings& rules, const WallPostHistory& recent, const ShortString& name,
                           std::int64_t now);
// What the caller is told of a refusal, one line of the screen.
ShortString RefusalText(const PostingVerdict& verdict);
// The verdict as the sysop reads it, in the settings' own words: "yes", or
// "no, level 5 below min_level 10".
ShortString VerdictForTheSysop(const PostingVerdict& verdict);

// Nothing to post: empty, or blanks only, as the wall will show the
// comment stored (codes shown as colours take no room).
bool IsEmptyComment(const ShortString& stored, PipeCodes pipeCodes);
