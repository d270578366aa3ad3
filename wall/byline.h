// Who posted a line and when, beside it on the wall when the sysop asks for
// it ([wall] show_poster, show_date): "Ada Lovelace, 02 Jan 27", a remote
// line's board after its poster ("Bob (Far BBS)"). What is not known is left
// out; a byline that does not fit beside the line drops its day, then
// itself, and the line keeps its text whole.
#pragma once

#include <cstddef>

#include "platform/short_string.h"
#include "wall/settings_state.h"
#include "wall/store/wall_store.h"

// The columns kept free between a line and its byline.
constexpr std::size_t kBylineGap = 2;

// The byline of a line whose text takes lineColumns, in a row of room
// columns for both; empty when nothing is asked for, known or fits.
ShortString Byline(const WallLineInfo& info, const WallSettings& wall, std::size_t lineColumns, std::size_t room);
