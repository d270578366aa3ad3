// The local ANSI interpreter's state: where it stands in a sequence.
#pragma once

#include <cstdint>

#include "platform/short_string.h"

// Where the interpreter stands in a sequence; ansiPending holds the bytes
// that brought it there.
enum class AnsiState : std::uint8_t {
  Idle,        // nothing pending
  Escape,      // ESC alone
  Bracket,     // ESC "["
  Parameters,  // ESC "[" then digits and semicolons
};

struct LocalAnsiState {
  AnsiState state = AnsiState::Idle;
  ShortString ansiPending;
  std::int16_t ansiSavedRow = 1;
  std::int16_t ansiSavedCol = 1;
};
