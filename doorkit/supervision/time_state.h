// Time accounting's state: when the door started.
#pragma once

#include "platform/clock.h"

struct TimeState {
  TimeOfDay doorStartTime;
};
