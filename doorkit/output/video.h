// Direct access to the text screen: rectangles to and from memory, and the
// hardware cursor hidden and given back its shape.
#pragma once

#include <cstdint>
#include "doorkit/output/video_state.h"

void SaveScreenRegion(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::uint8_t* buffer);
void RestoreScreenRegion(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                         const std::uint8_t* buffer);
// The segment of the text screen the door writes to directly: B800h, or
// B000h on a monochrome display.
std::uint16_t VideoSegment();
void SetVideoSegment(std::uint16_t segment);
void HideCursor();
void RestoreCursor();
