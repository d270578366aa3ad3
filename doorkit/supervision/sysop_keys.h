// The sysop's function keys, and the DOS shell.
#pragma once

#include <cstdint>

#include "platform/console/console.h"
#include "doorkit/supervision/sysop_keys_state.h"

std::uint8_t SysopKey();
void DosShell();
void RepaintSavedScreen(const std::uint8_t* image);
