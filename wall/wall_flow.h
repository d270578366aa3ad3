// The onliner wall: one caller's visit from start-up to the end.
#pragma once

#include <cstdint>

// Runs the whole visit; every way out ends the program.
[[noreturn]] void WallMain();

// The two presentations; each returns the answer (Y, y, N or n).
std::uint8_t ShowAnsiWall();
std::uint8_t ShowPlainWall();
