#include "doorkit/output/local_ansi.h"

#include <array>
#include <cstddef>

#include "doorkit/kit_state.h"
#include "platform/ascii.h"
#include "platform/console/console.h"

namespace {

constexpr std::uint8_t kBlank = 0x20;
constexpr std::uint8_t kParameterSeparator = ';';

// Tab stops sit at columns 1, 9, 17, ...
constexpr int kTabWidth = 8;

// ESC and "[" lead every pending sequence that has reached its parameters.
constexpr std::size_t kIntroducerLength = 2;

constexpr std::uint8_t kAttrReset = 0x07;
constexpr std::uint8_t kAttrBright = 0x08;
constexpr std::uint8_t kAttrBlink = 0x80;
constexpr std::uint8_t kKeepAllButForeground = 0xF8;  // background, blink and bright stay
constexpr std::uint8_t kKeepAllButBackground = 0x8F;  // foreground, bright and blink stay
constexpr int kBackgroundShift = 4;

// ANSI numbers its colours red-green-blue from the lowest bit up, the PC
// blue-green-red; indexed by the ANSI colour, gives the PC one.
constexpr std::uint8_t kAnsiToPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// ---- The machine --------------------------------------------------------------

enum class Action : std::uint8_t {
  Ignore,             // nothing at all
  Print,              // to the console's character output as it is
  EraseLeft,          // blank the cell left of the cursor, unless in column 1
  Tab,                // blanks up to the next tab stop
  ClearWindow,        // blank the window, cursor home
  Start,              // a sequence begins: ESC is held
  Collect,            // the byte joins the pending sequence
  ShowEscape,         // the held ESC shows as its glyph; this one is held instead
  ShowEscapeAndByte,  // the held ESC and this byte show as they are
  Drop,               // the sequence and this byte are lost
  Dispatch,           // a final: the sequence is carried out
};

// Bytes first..last (inclusive) in a state: what is done and where it leads.
struct Transition {
  std::uint8_t first;
  std::uint8_t last;
  Action action;
  AnsiState next;
};

using S = AnsiState;
using A = Action;

// Every control byte but these four is shown as a glyph by the console, as
// is every byte from 80h up.
constexpr Transition kIdle[] = {
    {ascii::kNul, ascii::kNul, A::Ignore, S::Idle},
    {0x01, 0x07, A::Print, S::Idle},  // BEL sounds, the rest are glyphs
    {ascii::kBs, ascii::kBs, A::EraseLeft, S::Idle},
    {ascii::kHt, ascii::kHt, A::Tab, S::Idle},
    {0x0A, 0x0B, A::Print, S::Idle},  // LF moves down
    {ascii::kFf, ascii::kFf, A::ClearWindow, S::Idle},
    {0x0D, 0x1A, A::Print, S::Idle},  // CR to column 1
    {ascii::kEsc, ascii::kEsc, A::Start, S::Escape},
    {0x1C, 0x7E, A::Print, S::Idle},
    {ascii::kDel, ascii::kDel, A::EraseLeft, S::Idle},  // as BS
    {0x80, 0xFF, A::Print, S::Idle},
};

// A byte after a lone ESC is written as the console takes it: a TAB or FF
// shows its glyph, a BS only steps back.
constexpr Transition kEscape[] = {
    {0x00, 0x1A, A::ShowEscapeAndByte, S::Idle},
    {ascii::kEsc, ascii::kEsc, A::ShowEscape, S::Escape},  // the second ESC may still begin a sequence
    {0x1C, 0x5A, A::ShowEscapeAndByte, S::Idle},
    {0x5B, 0x5B, A::Collect, S::Bracket},  // "[": CSI
    {0x5C, 0xFF, A::ShowEscapeAndByte, S::Idle},
};

// A final straight after the bracket is the sequence without parameters;
// a parameter byte other than a digit (";", "?", ...) breaks it off.
constexpr Transition kBracket[] = {
    {0x00, 0x2F, A::Drop, S::Idle}, {0x30, 0x39, A::Collect, S::Parameters},  // "0" to "9"
    {0x3A, 0x3F, A::Drop, S::Idle}, {0x40, 0x7E, A::Dispatch, S::Idle},      {0x7F, 0xFF, A::Drop, S::Idle},
};

// Once a digit has come, any byte but a digit or ";" is the final.
constexpr Transition kParameters[] = {
    {0x00, 0x2F, A::Dispatch, S::Idle}, {0x30, 0x39, A::Collect, S::Parameters},  // "0" to "9"
    {0x3A, 0x3A, A::Dispatch, S::Idle}, {0x3B, 0x3B, A::Collect, S::Parameters},  // ";"
    {0x3C, 0xFF, A::Dispatch, S::Idle},
};

// The range tables read well; the machine looks a byte up in one step.
struct Entry {
  Action action = Action::Ignore;
  AnsiState next = AnsiState::Idle;
};
using StateTable = std::array<Entry, 256>;

// True when the ranges follow one another from 00h to FFh with no gap and
// no overlap, so that every byte has exactly one entry.
template <std::size_t N>
constexpr bool CoversEveryByte(const Transition (&ranges)[N]) {
  int expected = 0;
  for (const Transition& t : ranges) {
    if (t.first != expected || t.last < t.first) return false;
    expected = t.last + 1;
  }
  return expected == 256;
}

template <std::size_t N>
constexpr StateTable Expand(const Transition (&ranges)[N]) {
  StateTable table{};
  for (const Transition& t : ranges) {
    for (int c = t.first; c <= t.last; ++c) table[static_cast<std::size_t>(c)] = {t.action, t.next};
  }
  return table;
}

static_assert(CoversEveryByte(kIdle) && CoversEveryByte(kEscape) && CoversEveryByte(kBracket) &&
                  CoversEveryByte(kParameters),
              "every state names every byte once");

// Indexed by AnsiState.
constexpr std::array<StateTable, 4> kMachine = {Expand(kIdle), Expand(kEscape), Expand(kBracket), Expand(kParameters)};

const Entry& Lookup(AnsiState state, std::uint8_t c) { return kMachine[static_cast<std::size_t>(state)][c]; }

// ---- Carrying out a sequence ---------------------------------------------------

std::uint16_t ReadNumber(const std::uint8_t*& at, const std::uint8_t* end) {
  std::uint16_t number = 0;
  while (at < end && IsDigit(*at)) {
    number = static_cast<std::uint16_t>(number * 10 + (*at - '0'));
    ++at;
  }
  return number;
}

// The parameters of the pending sequence, read from the front. The final
// is not among them: it is neither a digit nor ";", so the end of the text
// reads as it would.
struct ParameterText {
  const std::uint8_t* at;
  const std::uint8_t* end;

  std::uint16_t Number() { return ReadNumber(at, end); }
  bool NextIsDigit() const { return at < end && IsDigit(*at); }
  bool SkipSeparator() {
    if (at == end || *at != kParameterSeparator) return false;
    ++at;
    return true;
  }
};

// The console takes its coordinates as bytes, so a computed position is cut
// to its low 8 bits here; whatever lands outside the window is left to the
// console, which ignores it. Nothing is clamped to the window's edge.
[[gnu::hot]] void MoveTo(int col, int row) {
  con_goto_xy(static_cast<std::uint8_t>(col), static_cast<std::uint8_t>(row));
}

[[gnu::hot]] std::uint8_t ApplyColourRule(std::uint8_t attr, std::uint16_t n) {
  switch (n) {
    case 0: return kAttrReset;
    case 1: return attr | kAttrBright;
    case 5: return attr | kAttrBlink;
    default: break;
  }
  if (n >= 30 && n <= 37) {
    return static_cast<std::uint8_t>((attr & kKeepAllButForeground) | kAnsiToPcColour[n - 30]);
  }
  if (n >= 40 && n <= 47) {
    return static_cast<std::uint8_t>((attr & kKeepAllButBackground) | (kAnsiToPcColour[n - 40] << kBackgroundShift));
  }
  return attr;
}

// A row alone goes to column 1 of it; a row with an empty column ("5;H")
// is no position at all.
[[gnu::hot]] void CursorPosition(ParameterText& params) {
  const std::uint16_t row = params.Number();
  if (!params.SkipSeparator()) {
    MoveTo(1, row);
  } else if (params.NextIsDigit()) {
    const std::uint16_t col = params.Number();
    MoveTo(col, row);
  }
}

// Each final once, in both its forms: bare, straight after the bracket, or
// with the parameters collected (at least one digit). A bare cursor move
// goes one step; with a count it goes that many, 0 included, and further
// parameters are ignored. A final that has no meaning in the form it came
// in does nothing.
[[gnu::hot]] void Dispatch(std::uint8_t final_byte, bool with_parameters, ParameterText params) {
  if (!with_parameters) params.at = params.end;
  const auto count = [&] { return with_parameters ? static_cast<int>(params.Number()) : 1; };
  switch (final_byte) {
    case 'H':  // CUP
    case 'F':  // CUP as well here (CPL elsewhere); lower-case "f" is not
      if (with_parameters) {
        CursorPosition(params);
      } else {
        MoveTo(1, 1);
      }
      return;
    case 'A':  // CUU
      MoveTo(con_where_x(), con_where_y() - count());
      return;
    case 'B':  // CUD
      MoveTo(con_where_x(), con_where_y() + count());
      return;
    case 'C':  // CUF
      MoveTo(con_where_x() + count(), con_where_y());
      return;
    case 'D':  // CUB
      MoveTo(con_where_x() - count(), con_where_y());
      return;
    case 'J':  // ED: only the whole-window form, ESC "[2J"
      if (with_parameters && params.Number() == 2) con_clear_window();
      return;
    case 'K':  // EL: only the bare form, to the end of the line
      if (!with_parameters) con_clear_eol();
      return;
    case 'm': {  // SGR: only with parameters; an empty one counts as 0
      if (!with_parameters) return;
      std::uint8_t attr = con_text_attr();
      do {
        attr = ApplyColourRule(attr, params.Number());
      } while (params.SkipSeparator());
      con_set_text_attr(attr);
      return;
    }
    case 's':  // SCP (SCOSC): only bare
      if (with_parameters) return;
      localAnsi.ansiSavedRow = static_cast<std::int16_t>(con_where_y());
      localAnsi.ansiSavedCol = static_cast<std::int16_t>(con_where_x());
      return;
    case 'u':  // RCP (SCORC): only bare
      if (!with_parameters) MoveTo(localAnsi.ansiSavedCol, localAnsi.ansiSavedRow);
      return;
    default: return;
  }
}

void Perform(Action action, std::uint8_t c, AnsiState state) {
  ShortString& pending = localAnsi.ansiPending;
  switch (action) {
    case Action::Ignore: return;
    case Action::Print: con_write_char(c); return;
    case Action::EraseLeft:
      if (con_where_x() != 1) {
        con_write_char(ascii::kBs);
        con_write_char(kBlank);
        con_write_char(ascii::kBs);
      }
      return;
    case Action::Tab: do { con_write_char(kBlank);
      } while (con_where_x() % kTabWidth != 1);
      return;
    case Action::ClearWindow: con_clear_window(); return;
    case Action::Start:
      pending.clear();
      pending.Append(ascii::kEsc);
      return;
    case Action::Collect:
      // A full text keeps its first 255 bytes; the sequence still ends at its final.
      pending.Append(c);
      return;
    case Action::ShowEscape: con_write_char(ascii::kEsc); return;
    case Action::ShowEscapeAndByte:
      con_write_char(ascii::kEsc);
      con_write_char(c);
      pending.clear();
      return;
    case Action::Drop: pending.clear(); return;
    case Action::Dispatch:
      Dispatch(c, state == AnsiState::Parameters,
               ParameterText{pending.data() + kIntroducerLength, pending.data() + pending.size()});
      pending.clear();
      return;
  }
}

bool PrintsInIdle(std::uint8_t c) { return Lookup(AnsiState::Idle, c).action == Action::Print; }

// A whole CSI sequence at `at` (ESC, "[", then either a final, or a digit
// and more digits and ";" up to a final), carried out from the text itself
// as the machine would after collecting it byte by byte; returns where the
// sequence ends, or nullptr for anything else (a sequence the text cuts
// off, another kind of ESC), which is left to the machine. A text holds no
// more than the pending text would have collected of it.
[[gnu::hot]] const std::uint8_t* WholeSequence(const std::uint8_t* at, const std::uint8_t* end) {
  if (end - at < 3 || at[0] != ascii::kEsc || at[1] != '[') return nullptr;
  const std::uint8_t* const params = at + kIntroducerLength;
  if (!IsDigit(*params)) {
    const Entry& entry = Lookup(AnsiState::Bracket, *params);
    if (entry.action != Action::Dispatch) return nullptr;
    Dispatch(*params, false, ParameterText{params, params});
    return params + 1;
  }
  const std::uint8_t* final_at = params;
  while (final_at < end && (IsDigit(*final_at) || *final_at == kParameterSeparator)) ++final_at;
  if (final_at == end) return nullptr;
  Dispatch(*final_at, true, ParameterText{params, final_at});
  return final_at + 1;
}

}  // namespace

bool IsDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

std::uint16_t TakeNumber(ShortString& text) {
  const std::uint8_t* at = text.data();
  const std::uint16_t number = ReadNumber(at, text.data() + text.size());
  const std::size_t digits = static_cast<std::size_t>(at - text.data());
  if (digits > 0) text = text.Sub(digits, ShortString::kCapacity);
  return number;
}

void LocalAnsiChar(std::uint8_t c) {
  const AnsiState state = localAnsi.state;
  const Entry& entry = Lookup(state, c);
  localAnsi.state = entry.next;
  Perform(entry.action, c, state);
}

[[gnu::hot]] void LocalAnsiWrite(const ShortString& text) {
  const std::uint8_t* at = text.data();
  const std::uint8_t* const end = at + text.size();
  while (at < end) {
    // Nearly everything the door shows is text with nothing pending: a run
    // of it goes to the console at once, which does for it what one byte
    // at a time through the machine would.
    if (localAnsi.state == AnsiState::Idle && PrintsInIdle(*at)) {
      const std::uint8_t* const run = at;
      while (at < end && PrintsInIdle(*at)) ++at;
      con_write_run(run, static_cast<std::size_t>(at - run));
      continue;
    }
    // The colour and cursor sequences come whole nearly always.
    if (localAnsi.state == AnsiState::Idle) {
      if (const std::uint8_t* after = WholeSequence(at, end)) {
        localAnsi.ansiPending.clear();
        at = after;
        continue;
      }
    }
    LocalAnsiChar(*at++);
  }
}
