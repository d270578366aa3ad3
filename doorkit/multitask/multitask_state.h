// Multitasker support's state: which host the door runs under.
#pragma once

#include <cstdint>

struct MultitaskState {
  std::int16_t multitaskerKind = 0;
};
