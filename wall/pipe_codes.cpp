/*
 * Splits text into pieces, each either one pipe code (a bar and two decimal digits) or a run of
 * literal bytes. PipeCodeAt alone decides what counts as a code, and the stripping and column
 * counting walk the pieces NextPipePiece cuts, so they agree on what is hidden.
 */
#include "wall/pipe_codes.h"

namespace {

constexpr std::uint8_t kPipe = '|';

int Digit(std::uint8_t c) { return c >= '0' && c <= '9' ? c - '0' : kNoPipeCode; }

}  // namespace

int PipeCodeAt(const ShortString& text, std::size_t at) {
  // The length test comes first, so both digits lie inside the text before they are read.
  if (at + kPipeCodeLength > text.size() || text[at] != kPipe) return kNoPipeCode;
  const int tens = Digit(text[at + 1]);
  const int ones = Digit(text[at + 2]);
  if (tens == kNoPipeCode || ones == kNoPipeCode) return kNoPipeCode;
  const int code = tens * 10 + ones;
  return code <= kPipeLastCode ? code : kNoPipeCode;
}

PipePiece NextPipePiece(const ShortString& text, std::size_t at) {
  const int code = PipeCodeAt(text, at);
  if (code != kNoPipeCode) return {at, kPipeCodeLength, code};
  // Starting past at gives a literal piece at least one byte, so callers' loops advance even on a
  // bar that begins no code.
  std::size_t end = at + 1;
  while (end < text.size() && PipeCodeAt(text, end) == kNoPipeCode) ++end;
  return {at, end - at, kNoPipeCode};
}

void ApplyPipeCode(int code, std::int16_t& fore, std::int16_t& back) {
  if (code < 0 || code > kPipeLastCode) return;
  if (code < kPipeFirstBackground) {
    fore = static_cast<std::int16_t>(code);
  } else {
    back = static_cast<std::int16_t>(code - kPipeFirstBackground);
  }
}

bool HasPipeCodes(const ShortString& text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (PipeCodeAt(text, at) != kNoPipeCode) return true;
  }
  return false;
}

ShortString WithoutPipeCodes(const ShortString& text) {
  ShortString shown;
  for (std::size_t at = 0; at < text.size();) {
    const PipePiece piece = NextPipePiece(text, at);
    if (piece.code == kNoPipeCode) shown.Append(text.data() + piece.from, piece.length);
    at = piece.from + piece.length;
  }
  return shown;
}

// Removing a code can join its neighbours into a new one: "|0|000" becomes "|00" after one pass
// and empty after the second.
ShortString StrippedOfPipeCodes(const ShortString& text) {
  ShortString stripped = text;
  // Each pass takes at least one code of three bytes out, so this ends.
  while (HasPipeCodes(stripped)) stripped = WithoutPipeCodes(stripped);
  return stripped;
}

// Counts one column per literal byte, matching a single WithoutPipeCodes pass.
std::size_t ColumnsWithoutPipeCodes(const ShortString& text) {
  std::size_t columns = 0;
  for (std::size_t at = 0; at < text.size();) {
    const PipePiece piece = NextPipePiece(text, at);
    if (piece.code == kNoPipeCode) columns += piece.length;
    at = piece.from + piece.length;
  }
  return columns;
}
