// The wall program's own state beside the door kit's (doorkit/kit_state.h):
// one struct a module, gathered in one owner, so that a test's reset is one
// assignment. Each module keeps its own name for its part.
#pragma once

#include "wall/header_art_state.h"
#include "wall/settings_state.h"
#include "wall/wall_post_state.h"

struct WallProgramState {
  Settings settings;
  WallState wall;
  HeaderArtState header;
};
extern WallProgramState wallProgram;

inline constexpr Settings& settings = wallProgram.settings;
inline constexpr WallState& wallState = wallProgram.wall;
inline constexpr HeaderArtState& headerArt = wallProgram.header;
