// The ANSI probe that chat sends a caller whose drop file said no ANSI.
#pragma once

#include <cstdint>

std::int16_t ComReadTimed(std::int16_t seconds);
bool DetectAnsi();
