// Which multitasking host the door runs under, and giving it idle time.
#pragma once

#include <cstdint>

std::int16_t DetectMultitasker();
void ReleaseTimeSlice();

struct MultitaskState {
  std::int16_t multitaskerKind = 0;
};
