/*
 * Copies the window's cells row by row into a flat vector and lists the places where two such
 * vectors differ. Differences finds a cell by its row and column, so both pictures must be full
 * ones, as Snap makes them. The spinner cells are recorded by Snap but passed over in the
 * comparison.
 */
#include "tests/support/window_picture.h"

#include <cstddef>

Picture Snap(const VtermScreen& s) {
  Picture p;
  for (int row = 1; row <= kWindowRows; ++row) {
    for (int col = 1; col <= kColumns; ++col) {
      const ScreenCell c = s.Cell(row, col);
      p.push_back(Look{c.ch, c.pc_fg, c.pc_bg});
    }
  }
  return p;
}

bool IsSpinnerCell(int row, int col) { return row == 22 && (col == 2 || col == 78); }

std::string Differences(const Picture& before, const Picture& after, bool colours) {
  std::string out;
  int shown = 0;
  for (int row = 1; row <= kWindowRows; ++row) {
    for (int col = 1; col <= kColumns; ++col) {
      if (IsSpinnerCell(row, col)) continue;
      // Row 2, column 3 is entry 1 * 80 + 3 - 1 = 82.
      const Look& a = before[static_cast<std::size_t>((row - 1) * kColumns + col - 1)];
      const Look& b = after[static_cast<std::size_t>((row - 1) * kColumns + col - 1)];
      const bool same = a.ch == b.ch && (!colours || (a.bg == b.bg && (a.ch == U' ' || a.fg == b.fg)));
      if (same) continue;
      // Eight differences are written out; the ninth ends the search with "...".
      if (++shown > 8) return out + "...\n";
      std::string was, now;
      AppendUtf8(was, a.ch);
      AppendUtf8(now, b.ch);
      out += "row " + std::to_string(row) + " col " + std::to_string(col) + ": '" + was + "' " + std::to_string(a.fg) +
             " on " + std::to_string(a.bg) + " became '" + now + "' " + std::to_string(b.fg) + " on " +
             std::to_string(b.bg) + "\n";
    }
  }
  return out;
}
