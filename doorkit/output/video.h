// Direct access to the text screen: rectangles to and from memory, and the
// hardware cursor hidden and given back its shape.
#pragma once

#include <cstdint>

void SaveScreenRegion(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::uint8_t* buffer);
void RestoreScreenRegion(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                         const std::uint8_t* buffer);
void HideCursor();
void RestoreCursor();

struct VideoState {
  std::uint16_t videoSegment = 0xB800;
  std::uint16_t savedCursorShape = 0xFFFF;
};
