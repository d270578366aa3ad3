// Start-up's own state: what it read beyond the caller record.
#pragma once

#include "platform/short_string.h"

// State start-up sets besides DoorInfo.
struct StartupState {
  ShortString bbsType;      // line 1 of the configuration file, as read
  bool localLogon = false;  // /L: the sysop at the keyboard, no drop file read
};
