// The codes written as colours through the door kit, kept apart from the
// parsing so that code without a screen (the FTN reader) takes only that.
#include "doorkit/output/output.h"
#include "wall/pipe_codes.h"

void WriteWithPipeColours(const ShortString& text) {
  const std::int16_t startFore = CurrentForeground();
  const std::int16_t startBack = CurrentBackground();
  std::int16_t fore = startFore;
  std::int16_t back = startBack;
  for (std::size_t at = 0; at < text.size();) {
    const PipePiece piece = NextPipePiece(text, at);
    if (piece.code == kNoPipeCode) {
      DoorWrite(text.Sub(piece.from, piece.length));
    } else {
      ApplyPipeCode(piece.code, fore, back);
      DoorSetColor(fore, back);
    }
    at = piece.from + piece.length;
  }
  if (fore != startFore || back != startBack) DoorSetColor(startFore, startBack);
}
