// A header's bytes as the wall's screen takes them. An art file may end in
// a SAUCE record (the artist's name, the title, the size) that is no part
// of the picture; and the art is followed byte by byte on a screen of 80
// columns, moving the cursor exactly as the local ANSI interpreter and the
// console do, so that it is cut at the first byte that would reach below
// the rows the wall leaves it. Nothing here reads a file or writes a screen.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/short_string.h"

// SAUCE: 128 bytes at the very end of the file, "SAUCE00" first. In front
// of it there may be a comment block, "COMNT" and then 64 bytes a line,
// as many lines as the record's comment count says; in front of both, the
// Ctrl-Z that ends the art for a DOS viewer.
constexpr std::size_t kSauceRecordSize = 128;
constexpr std::size_t kSauceCommentIdSize = 5;
constexpr std::size_t kSauceCommentLineSize = 64;

// The comment lines that these 128 bytes announce, or -1 when they are no
// SAUCE record.
int SauceCommentLines(const std::uint8_t* record);
// The bytes of a comment block of that many lines, its "COMNT" included.
std::size_t SauceCommentBlockSize(int lines);
// True when these 5 bytes begin a comment block.
bool IsSauceCommentBlock(const std::uint8_t* id);

// The cursor of the screen the art is drawn on, and what the art has taken
// of it. Columns and rows count from 1 at the top left, where the art
// starts (the wall clears the screen before it).
enum class ArtState : std::uint8_t { Idle, Escape, Bracket, Parameters };
struct ArtScreen {
  int col = 1;
  int row = 1;
  int savedCol = 1;  // ESC "[s"; the interpreter starts with 1, 1
  int savedRow = 1;
  // The rows from the top that the art has written on or moved the cursor
  // to; a cursor left at the start of a row (after a line end) does not
  // take that row yet.
  int rows = 0;
  ArtState state = ArtState::Idle;
  // The digits and ";" of the sequence being read, as many as the
  // interpreter keeps.
  ShortString params;
};

// Why the art ends where it does.
enum class ArtEnd : std::uint8_t {
  Open,   // not yet: the file has more, or has ended
  CtrlZ,  // the art's end mark
  Rows,   // the next byte would reach below the room
  Full,   // the buffer holds no more
};

// An art taken into a fixed buffer, fitted to the room.
struct ArtFit {
  std::uint8_t* out = nullptr;
  std::size_t capacity = 0;  // room is kept in it for the bytes a cut ends with
  int room = 0;              // the rows the art may take
  std::size_t length = 0;    // bytes kept in out
  ArtEnd end = ArtEnd::Open;
  bool cut = false;  // bytes were left out, or an unfinished sequence taken off
  ArtScreen screen;
  // Where the pending escape sequence begins in out, and the screen before
  // it: a cut never splits one. A run of ESCs counts as one from its
  // first: each shows the one before it, so the last is always pending.
  std::size_t sequenceStart = 0;
  ArtScreen beforeSequence;
  bool afterCr = false;  // the art's last byte was CR
};

// An ArtFit writing into out (capacity bytes, at least kArtReserve) for a
// screen that leaves room rows.
ArtFit ArtFitInto(std::uint8_t* out, std::size_t capacity, int room);
// The file's next byte. A line end of LF alone (as Linux editors write
// them) is kept as CR LF. False once the art has ended: at a Ctrl-Z, at a
// byte that would take more rows than the room, or with the buffer full.
bool ArtFitByte(ArtFit& fit, std::uint8_t c);
// After the last byte: an unfinished sequence is taken off; a cut ANSI
// art ends with the attributes reset, and a plain one, whose text the
// wall's lines follow, ends at the start of a row.
void ArtFitFinish(ArtFit& fit, bool ansi);

// The bytes ArtFitFinish may add: the CR of a lone LF's line end, the
// reset and a line end.
constexpr std::size_t kArtReserve = 8;

// One byte on the screen, as the local ANSI interpreter and the console
// move the cursor for it (for tests and the fuzz target, which hold the
// two side by side).
void ArtStep(ArtScreen& screen, std::uint8_t c);
