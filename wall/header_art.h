// [wall] header and header_plain: the board's own art in the place of the
// built-in banner. Start-up reads the file for this caller's presentation
// once into a fixed buffer, takes its SAUCE record off and fits it to the
// rows the wall's screen leaves it; what went wrong is one line for the
// sysop, and a file that cannot be shown leaves the built-in banner.
#pragma once

#include <string_view>

#include "platform/short_string.h"
#include "wall/banner.h"
#include "wall/program_state.h"

// The rows a header may take. On the ANSI screen it stands where the
// banner does, rows 1-21: the prompt is on row 22 and "Enter:" on 23, and
// the wall's lines are placed on rows 9-19 from column 4, over the art, as
// they are over the banner's panel. The plain screen follows the header
// line by line: the box's 6 rows keep the whole of it, the comment's line
// end included, within the 23 rows of the sysop's window.
constexpr int kHeaderRoomAnsi = kBannerRows;
constexpr int kHeaderRoomPlain = kArtRows + 2;

// Reads the art at path into headerArt, fitted for the ANSI or the plain
// screen. Returns what the sysop is to be told (without the line's
// prefix), or an empty text; key names the setting in it.
ShortString ReadHeaderArt(std::string_view key, const ShortString& path, bool ansi);
// At start, after the drop file: the header this caller's presentation
// names, if any, read, and its problem reported.
void LoadHeaderArt(bool ansi);
bool HeaderArtLoaded();
// The art to both sides, through the output primitives.
void ShowHeaderArt();
