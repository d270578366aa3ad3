// A PC text attribute as the ANSI SGR sequence that gives the same colour.
#pragma once

#include <cstdint>

#include "platform/short_string.h"

ShortString AnsiColorCode(std::uint16_t attribute);
