// The board's header art as start-up read it for this caller.
#pragma once

#include <cstddef>
#include <cstdint>

// What the door keeps of a header: ANSI art of 21 rows in full colour,
// a colour change at every cell, takes some 20 KB.
constexpr std::size_t kHeaderArtCapacity = 32 * 1024;

struct HeaderArtState {
  std::uint8_t art[kHeaderArtCapacity] = {};
  std::size_t length = 0;
  bool loaded = false;  // false: the built-in banner
};
