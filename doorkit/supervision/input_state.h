// The input waits' state: the idle count of the wait under way.
#pragma once

#include <cstdint>

struct InputState {
  std::int32_t idleReference = 0;
  std::uint16_t idlePeriods = 0;
  bool idleWatched = false;
  bool inSendWatch = false;  // the look made from a held send is under way
};
