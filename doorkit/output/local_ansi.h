// The local ANSI interpreter: the subset of ANSI the door sends, turned into
// local console actions.
#pragma once

#include <cstdint>

#include "doorkit/output/local_ansi_state.h"
#include "platform/short_string.h"

// Hands the text to the state machine byte by byte, except that a run of
// text met with nothing pending goes to the console in one piece.
void LocalAnsiWrite(const ShortString& text);
// One step of the state machine.
void LocalAnsiChar(std::uint8_t c);
bool IsDigit(std::uint8_t c);
// Reads the decimal digits at the front of text (16-bit, wrapping) and
// removes them.
std::uint16_t TakeNumber(ShortString& text);
