// The sysop's function keys, and the DOS shell.
#pragma once

#include <cstdint>

#include "platform/console/console.h"

std::uint8_t SysopKey();
void DosShell();
void RepaintSavedScreen(const std::uint8_t* image);

struct SysopKeyState {
  std::uint8_t shellScreen[kScreenBytes] = {};
};
