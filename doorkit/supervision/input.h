// Every wait for input, with the idle, time and carrier watchdogs.
#pragma once

#include <cstdint>

#include "platform/short_string.h"

std::uint8_t DoorReadKey();
bool DoorKeyPressed();
ShortString DoorReadLine();

// The watchdog ends: message at row 23 in yellow, pause, exit code 0.
[[noreturn]] void EndCarrierLost();
[[noreturn]] void EndIdle();
[[noreturn]] void EndTimeUp();
