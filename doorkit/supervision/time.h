// Minutes used and left, counted from the door's start time of day.
#pragma once

#include <cstdint>

#include "platform/clock.h"
#include "doorkit/supervision/time_state.h"

// The door starts counting its minutes now.
void TimeStartNow();
std::int16_t MinutesUsed();
std::int16_t MinutesLeft();
// A time of day in whole seconds since midnight.
std::int32_t SecondsOfDay(const TimeOfDay& t);
// Seconds from reference to now, with one passage of midnight allowed for.
std::int32_t ElapsedSeconds(std::int32_t reference, std::int32_t now);
