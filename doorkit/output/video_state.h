// Direct video's state: the text segment in use and the cursor shape kept.
#pragma once

#include <cstdint>

struct VideoState {
  std::uint16_t videoSegment = 0xB800;
  std::uint16_t savedCursorShape = 0xFFFF;
};
