/*
 * Treats text-mode video memory as byte pairs, the character first and its attribute second, to
 * read back what was drawn or to fill the screen beforehand. Positions must lie within 80 columns
 * and 25 rows, as they are turned into addresses unchecked.
 */
#include "tests/support/screen_memory.h"

#include "platform/console/console.h"

namespace {

constexpr int kColumns = 80;
constexpr int kCells = 80 * 25;

std::uint8_t* CellIn(std::uint16_t segment, int col, int row) {
  // Column 3 of row 2 is cell 1 * 80 + 2 = 82, so its character is byte 164.
  return video_memory(segment) + ((row - 1) * kColumns + (col - 1)) * 2;
}

}  // namespace

std::uint8_t* CellAt(int col, int row) { return CellIn(kColourTextSegment, col, row); }
std::uint8_t CharAt(int col, int row) { return CellAt(col, row)[0]; }
std::uint8_t AttrAt(int col, int row) { return CellAt(col, row)[1]; }

std::string TextAt(int col, int row, std::size_t n) {
  std::string s;
  // Cells lie end to end, so a run past column 80 goes on in the next row.
  for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(CharAt(col + static_cast<int>(i), row)));
  return s;
}

std::string RowText(int row, std::uint16_t segment) {
  std::string s;
  for (int col = 1; col <= kColumns; ++col) s.push_back(static_cast<char>(CellIn(segment, col, row)[0]));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

void FillScreen(std::uint8_t c, std::uint8_t attr) {
  std::uint8_t* screen = video_memory(kColourTextSegment);
  for (int i = 0; i < kCells * 2; i += 2) {
    screen[i] = c;
    screen[i + 1] = attr;
  }
}
