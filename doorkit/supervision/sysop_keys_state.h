// The sysop keys' state: the screen kept while a shell runs.
#pragma once

#include <cstdint>

#include "platform/console/console.h"

struct SysopKeyState {
  std::uint8_t shellScreen[kScreenBytes] = {};
};
