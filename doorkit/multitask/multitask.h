// Which multitasking host the door runs under, and giving it idle time.
#pragma once

#include <cstdint>
#include "doorkit/multitask/multitask_state.h"

std::int16_t DetectMultitasker();
void ReleaseTimeSlice();
// Whether DetectMultitasker found a host to give idle time to.
bool MultitaskerPresent();
