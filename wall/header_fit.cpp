#include "wall/header_fit.h"

#include <algorithm>
#include <cstring>

#include "doorkit/supervision/status_line.h"
#include "platform/ascii.h"
#include "platform/console/console.h"

namespace {

constexpr const char* kSauceId = "SAUCE00";
constexpr std::size_t kSauceIdSize = 7;
constexpr std::size_t kSauceCommentCountAt = 104;
constexpr const char* kCommentId = "COMNT";

// The local interpreter keeps a sequence of at most 255 bytes, ESC and "["
// among them; the parameters beyond are lost.
constexpr std::size_t kParamsKept = ShortString::kCapacity - 2;

// Tab stops sit at columns 1, 9, 17, ...
constexpr int kTabWidth = 8;

// A number in a sequence as the interpreter reads it (16 bits, wrapping)
// and as a terminal that clamps it to its screen would (no wrap; a number
// this large is below any screen already).
struct Number {
  int wrapped = 0;
  long whole = 0;
};
constexpr long kWholeMost = 1'000'000;

struct ParamReader {
  const std::uint8_t* at;
  const std::uint8_t* end;

  bool NextIsDigit() const { return at < end && *at >= '0' && *at <= '9'; }
  Number Take() {
    Number n;
    std::uint16_t value = 0;
    while (NextIsDigit()) {
      value = static_cast<std::uint16_t>(value * 10 + (*at - '0'));
      n.whole = std::min(n.whole * 10 + (*at - '0'), kWholeMost);
      ++at;
    }
    n.wrapped = value;
    return n;
  }
  bool SkipSeparator() {
    if (at == end || *at != ';') return false;
    ++at;
    return true;
  }
};

void NoteCursor(ArtScreen& s) { s.rows = std::max(s.rows, s.col == 1 ? s.row - 1 : s.row); }

// A glyph where the cursor is; the console wraps at once from the last
// column to the next row.
void Glyph(ArtScreen& s) {
  s.rows = std::max(s.rows, s.row);
  if (++s.col > kScreenColumns) {
    s.col = 1;
    ++s.row;
  }
}

// The console's character output: four bytes act, the rest are glyphs.
void ConsoleByte(ArtScreen& s, std::uint8_t c) {
  switch (c) {
    case ascii::kBel: return;
    case ascii::kBs:
      if (s.col > 1) --s.col;
      return;
    case ascii::kLf: ++s.row; return;
    case ascii::kCr: s.col = 1; return;
    default: Glyph(s);
  }
}

void Home(ArtScreen& s) {
  s.col = 1;
  s.row = 1;
}

// The console is handed the low 8 bits of a position and ignores one
// outside the door window.
void MoveTo(ArtScreen& s, int col, int row) {
  const int c = static_cast<std::uint8_t>(col);
  const int r = static_cast<std::uint8_t>(row);
  if (c < 1 || r < 1 || c > kScreenColumns || r > kDoorLastRow) return;
  s.col = c;
  s.row = r;
}

// The caller's terminal takes a move that the console ignores (it clamps
// to its screen instead): the row it reaches is taken, as a cursor there
// takes it.
void Reach(ArtScreen& s, long col, long row) {
  const long reach = col == 1 ? row - 1 : row;
  if (reach > s.rows) s.rows = static_cast<int>(std::min<long>(reach, kWholeMost));
}

void Dispatch(ArtScreen& s, std::uint8_t final_byte, bool with_params) {
  ParamReader p{s.params.data(), s.params.data() + s.params.size()};
  const auto count = [&] { return with_params ? p.Take() : Number{1, 1}; };
  switch (final_byte) {
    case 'H':
    case 'F': {
      if (!with_params) {
        Home(s);
        return;
      }
      const Number row = p.Take();
      if (!p.SkipSeparator()) {
        Reach(s, 1, row.whole);
        MoveTo(s, 1, row.wrapped);
      } else if (p.NextIsDigit()) {
        const Number col = p.Take();
        Reach(s, col.whole, row.whole);
        MoveTo(s, col.wrapped, row.wrapped);
      }
      return;
    }
    case 'A': {
      const Number n = count();
      MoveTo(s, s.col, s.row - n.wrapped);
      return;
    }
    case 'B': {
      const Number n = count();
      Reach(s, s.col, s.row + n.whole);
      MoveTo(s, s.col, s.row + n.wrapped);
      return;
    }
    case 'C': MoveTo(s, s.col + count().wrapped, s.row); return;
    case 'D': MoveTo(s, s.col - count().wrapped, s.row); return;
    case 'J':
      if (with_params && p.Take().wrapped == 2) Home(s);
      return;
    case 's':
      if (!with_params) {
        s.savedCol = s.col;
        s.savedRow = s.row;
      }
      return;
    case 'u':
      if (!with_params) MoveTo(s, s.savedCol, s.savedRow);
      return;
    default: return;  // colours, clears to the line's end and the rest keep the cursor
  }
}

void StepIdle(ArtScreen& s, std::uint8_t c) {
  switch (c) {
    case ascii::kNul: return;
    case ascii::kBs:
    case ascii::kDel:
      // Erased: a blank written left of the cursor, which stays there.
      if (s.col != 1) {
        --s.col;
        s.rows = std::max(s.rows, s.row);
      }
      return;
    case ascii::kHt: do { Glyph(s);
      } while (s.col % kTabWidth != 1);
      return;
    case ascii::kFf: Home(s); return;
    case ascii::kEsc: s.state = ArtState::Escape; return;
    default: ConsoleByte(s, c); return;
  }
}

}  // namespace

int SauceCommentLines(const std::uint8_t* record) {
  if (std::memcmp(record, kSauceId, kSauceIdSize) != 0) return -1;
  return record[kSauceCommentCountAt];
}

std::size_t SauceCommentBlockSize(int lines) {
  return kSauceCommentIdSize + static_cast<std::size_t>(lines) * kSauceCommentLineSize;
}

bool IsSauceCommentBlock(const std::uint8_t* id) { return std::memcmp(id, kCommentId, kSauceCommentIdSize) == 0; }

void ArtStep(ArtScreen& s, std::uint8_t c) {
  switch (s.state) {
    case ArtState::Idle: StepIdle(s, c); break;
    case ArtState::Escape:
      if (c == '[') {
        s.params.clear();
        s.state = ArtState::Bracket;
      } else if (c == ascii::kEsc) {
        Glyph(s);  // the first shows; the second may still begin a sequence
      } else {
        Glyph(s);
        ConsoleByte(s, c);
        s.state = ArtState::Idle;
      }
      break;
    case ArtState::Bracket:
      if (c >= '0' && c <= '9') {
        s.params.Append(c);
        s.state = ArtState::Parameters;
      } else {
        // A final straight after the bracket is the bare sequence; any
        // other byte breaks it off and is lost with it.
        if (c >= 0x40 && c <= 0x7E) Dispatch(s, c, false);
        s.state = ArtState::Idle;
      }
      break;
    case ArtState::Parameters:
      if ((c >= '0' && c <= '9') || c == ';') {
        if (s.params.size() < kParamsKept) s.params.Append(c);
      } else {
        Dispatch(s, c, true);
        s.state = ArtState::Idle;
      }
      break;
  }
  NoteCursor(s);
}

namespace {

// Leaves out the pending sequence, if any, and the screen goes back to
// where it began.
void DropPending(ArtFit& f) {
  if (f.screen.state == ArtState::Idle) return;
  f.length = f.sequenceStart;
  f.screen = f.beforeSequence;
  f.cut = true;
}

void End(ArtFit& f, ArtEnd why) {
  DropPending(f);
  f.end = why;
  f.cut = true;
}

bool Take(ArtFit& f, std::uint8_t c) {
  ArtScreen next = f.screen;
  ArtStep(next, c);
  if (next.rows > f.room) {
    End(f, ArtEnd::Rows);
    return false;
  }
  if (f.length + kArtReserve >= f.capacity) {
    End(f, ArtEnd::Full);
    return false;
  }
  if (f.screen.state == ArtState::Idle && next.state != ArtState::Idle) {
    f.sequenceStart = f.length;
    f.beforeSequence = f.screen;
  }
  f.out[f.length++] = c;
  f.screen = next;
  return true;
}

// Bytes the fit ends with, past the capacity's limit (kArtReserve keeps
// room for them).
void Append(ArtFit& f, const char* bytes) {
  for (const char* p = bytes; *p != '\0'; ++p) {
    const auto c = static_cast<std::uint8_t>(*p);
    f.out[f.length++] = c;
    ArtStep(f.screen, c);
  }
}

}  // namespace

ArtFit ArtFitInto(std::uint8_t* out, std::size_t capacity, int room) {
  ArtFit fit;
  fit.out = out;
  fit.capacity = capacity;
  fit.room = room;
  return fit;
}

bool ArtFitByte(ArtFit& f, std::uint8_t c) {
  if (f.end != ArtEnd::Open) return false;
  if (c == ascii::kCtrlZ) {
    f.end = ArtEnd::CtrlZ;
    return false;
  }
  const bool lone_lf = c == ascii::kLf && !f.afterCr && f.screen.state == ArtState::Idle;
  f.afterCr = c == ascii::kCr;
  if (lone_lf && !Take(f, ascii::kCr)) return false;
  return Take(f, c);
}

void ArtFitFinish(ArtFit& f, bool ansi) {
  DropPending(f);
  if (ansi && f.cut) Append(f, "\x1B[0m");
  if (!ansi && f.length > 0 && f.screen.col != 1) Append(f, "\r\n");
}
