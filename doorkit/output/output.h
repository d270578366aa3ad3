// Output to both sides: the local screen through the local ANSI interpreter,
// the caller through the serial driver.
#pragma once

#include <cstdint>

#include "platform/short_string.h"

void DoorWrite(const ShortString& text);
void DoorWriteLn(const ShortString& text);
void DoorSetColor(std::int16_t fore, std::int16_t back);
void DoorGotoXY(std::int16_t col, std::int16_t row);
void DoorClearScreen();
std::int16_t CurrentForeground();
std::int16_t CurrentBackground();
void LocalSetColor(std::int16_t fore, std::int16_t back);
