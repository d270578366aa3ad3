// The wall's title: the ANSI banner of 21 rows and the plain box.
#pragma once

#include "platform/short_string.h"

constexpr int kBannerRows = 21;
constexpr int kArtRows = 4;
constexpr int kArtWidth = 77;

// Row 1-21 of the ANSI banner, as the ANSI text that draws it, line end included.
ShortString BannerRow(int row);
// Art row 1-4 without colours, 77 characters.
ShortString ArtRow(int row);
