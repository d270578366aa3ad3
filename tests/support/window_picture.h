// A picture of the door window (rows 1-23) as a screen shows it, and the
// differences between two pictures: how the tests check that a screen came
// back cell for cell after the shell or chat.
#pragma once

#include <string>
#include <vector>

#include "tests/support/vterm_screen.h"

struct Look {
  char32_t ch = U' ';
  int fg = 7;
  int bg = 0;
};

constexpr int kWindowRows = 23;
constexpr int kColumns = 80;

using Picture = std::vector<Look>;

Picture Snap(const VtermScreen& s);

// The prompt's animation turns on these two cells; whichever frame stood
// there when the picture was taken is as good as any other.
bool IsSpinnerCell(int row, int col);

// The differences between two pictures, at most a handful; empty when they
// show the same. A blank shows only its background, so its foreground is
// not compared; with colours off, only the characters are.
std::string Differences(const Picture& before, const Picture& after, bool colours = true);
