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
  // Only the first length bytes are ever read. Cleared like every member,
  // so that the program's state is a constant: zeroed pages the start
  // writes nothing to (one member left indeterminate would make all of it
  // a dynamic initialisation, every text of it cleared by code). Behind the
  // flags, so that a door with the built-in banner writes none of it.
  std::uint8_t art[kHeaderArtCapacity] = {};
};
