/*
 * Copies rectangles of character cells between text-screen memory and a caller's buffer, and hides
 * or restores the hardware cursor. Both copies find the screen through the segment kept in the
 * shared state, so a changed segment counts from the next call.
 */
#include "doorkit/output/video.h"

#include <cstring>

#include "doorkit/kit_state.h"
#include "platform/console/console.h"

namespace {

constexpr int kCellBytes = 2;  // character, then attribute
constexpr int kRowBytes = kScreenColumns * kCellBytes;
constexpr std::uint16_t kShapeUnread = 0xFFFF;
// Bit 5 of the start scan line turns the cursor off.
constexpr std::uint16_t kHiddenCursorShape = 0x2000;

// Columns and rows count from 1: on an 80-column screen, column 3 of row 2 lies at 160 + 4 = 164.
std::uint8_t* Cell(std::int16_t col, std::int16_t row) {
  return video_memory(video.videoSegment) + (row - 1) * kRowBytes + (col - 1) * kCellBytes;
}

void ReadShapeOnce() {
  if (video.savedCursorShape == kShapeUnread) video.savedCursorShape = bios_get_cursor_shape();
}

}  // namespace

// Rows are packed without gaps, both corners included: 10 columns by 3 rows fill 60 bytes of the
// buffer.
void SaveScreenRegion(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::uint8_t* buffer) {
  const int rowBytes = (x2 - x1 + 1) * kCellBytes;
  for (std::int16_t row = y1; row <= y2; ++row) {
    std::memcpy(buffer, Cell(x1, row), rowBytes);
    buffer += rowBytes;
  }
}

// The buffer carries no dimensions, so the rectangle must have the size it was saved with.
void RestoreScreenRegion(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                         const std::uint8_t* buffer) {
  const int rowBytes = (x2 - x1 + 1) * kCellBytes;
  for (std::int16_t row = y1; row <= y2; ++row) {
    std::memcpy(Cell(x1, row), buffer, rowBytes);
    buffer += rowBytes;
  }
}

std::uint16_t VideoSegment() { return video.videoSegment; }

void SetVideoSegment(std::uint16_t segment) { video.videoSegment = segment; }

void HideCursor() {
  // Must precede the hiding, or the hidden shape would be the one kept.
  ReadShapeOnce();
  bios_set_cursor_shape(kHiddenCursorShape);
}

void RestoreCursor() {
  // The shape read first is the sysop's own; later reads could find it hidden.
  ReadShapeOnce();
  bios_set_cursor_shape(video.savedCursorShape);
}
