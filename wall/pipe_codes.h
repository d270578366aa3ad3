// Pipe colour codes in a line of the wall, as most BBS packages write
// colour in their texts: a '|' and exactly two decimal digits, 00-15 the
// foreground in PC colour order (0 black ... 15 white), 16-23 the
// background 0-7. Anything else ("|24", "|5", "||", a '|' at the end) is
// the text it is. Nothing here allocates: the door calls it after start-up.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/short_string.h"

constexpr std::size_t kPipeCodeLength = 3;
constexpr int kNoPipeCode = -1;
constexpr int kPipeFirstBackground = 16;
constexpr int kPipeLastCode = 23;

// The code that starts at text[at] (0-based): 0-23, or kNoPipeCode.
int PipeCodeAt(const ShortString& text, std::size_t at);

// One piece of a text: a run of text up to the next code, or one code.
struct PipePiece {
  std::size_t from = 0;
  std::size_t length = 0;
  int code = kNoPipeCode;  // kNoPipeCode: a run of text
};
// The piece that starts at text[at]; the next starts at from + length.
PipePiece NextPipePiece(const ShortString& text, std::size_t at);

// The colour after a code, from the colour before it (foreground and
// background as DoorSetColor takes them): a foreground code keeps the
// background, a background code the foreground.
void ApplyPipeCode(int code, std::int16_t& fore, std::int16_t& back);

bool HasPipeCodes(const ShortString& text);
// The text as a screen shows it, without its codes.
ShortString WithoutPipeCodes(const ShortString& text);
// The text with no code left in it at all: taking codes out can join a
// '|' and two digits that stood apart into a new one ("||1414"), so they
// are taken out until none is.
ShortString StrippedOfPipeCodes(const ShortString& text);
// The columns the text takes on screen without its codes (a CP437
// character is one column).
std::size_t ColumnsWithoutPipeCodes(const ShortString& text);

// DoorWrite with each code a colour change on both sides. The colour in
// force when it starts is set again at the end, so a code never reaches
// what is written after the text. Without ANSI the codes are left out.
void WriteWithPipeColours(const ShortString& text);
