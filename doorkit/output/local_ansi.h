// The local ANSI interpreter: the subset of ANSI the door sends, turned into
// local console actions.
#pragma once

#include <cstdint>

#include "platform/short_string.h"

void LocalAnsiWrite(const ShortString& text);
void LocalAnsiChar(std::uint8_t c);
bool IsDigit(std::uint8_t c);
// Reads the decimal digits at the front of text (16-bit, wrapping) and
// removes them.
std::uint16_t TakeNumber(ShortString& text);

struct LocalAnsiState {
  ShortString ansiPending;
  std::int16_t ansiSavedRow = 1;
  std::int16_t ansiSavedCol = 1;
};
extern LocalAnsiState localAnsi;
