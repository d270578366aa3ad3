// What DOOR32.SYS says beyond the caller record, for the sysop to inspect.
#pragma once

#include <cstdint>

#include "platform/short_string.h"

struct Door32Record {
  std::int32_t commType = 0;  // 0 local, 1 serial, 2 telnet or socket
  std::int32_t handle = 0;    // the descriptor of the caller, -1 standard streams
  ShortString software;       // the BBS's name and version
};
extern Door32Record door32Info;
