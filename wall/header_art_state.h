// The board's header art as start-up read it for this caller.
#pragma once

#include <cstddef>
#include <cstdint>

// What the door keeps of a header: ANSI art of 21 rows in full colour,
// a colour change at every cell, takes some 20 KB.
constexpr std::size_t kHeaderArtCapacity = 32 * 1024;

struct HeaderArtState {
  std::size_t length = 0;
  bool loaded = false;  // false: the built-in banner
  // Only the first length bytes are ever read. No initialiser: the state
  // lives in zeroed memory already, and the program's start need not write
  // 32 KB of zeros over it (a reset with {} still clears it). Behind the
  // flags, so that a door with the built-in banner writes none of it.
  std::uint8_t art[kHeaderArtCapacity];
};
