#include "doorkit/output/local_ansi.h"

#include "platform/console/console.h"

LocalAnsiState localAnsi;

namespace {

constexpr std::uint8_t kNul = 0x00;
constexpr std::uint8_t kBs = 0x08;
constexpr std::uint8_t kTab = 0x09;
constexpr std::uint8_t kFf = 0x0C;
constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kBlank = 0x20;
constexpr std::uint8_t kDel = 0x7F;
constexpr std::uint8_t kFirstPrintable = 0x20;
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

enum class AnsiState {
  Idle,        // nothing pending
  Escape,      // ESC alone
  Bracket,     // ESC "["
  Parameters,  // ESC "[" then digits and semicolons
};

AnsiState CurrentState() {
  switch (localAnsi.ansiPending.size()) {
    case 0:
      return AnsiState::Idle;
    case 1:
      return AnsiState::Escape;
    case 2:
      return AnsiState::Bracket;
    default:
      return AnsiState::Parameters;
  }
}

// The console takes its coordinates as bytes, so a computed position is cut
// to its low 8 bits here; whatever lands outside the window is left to the
// console, which ignores it. Nothing is clamped to the window's edge.
void MoveTo(int col, int row) {
  con_goto_xy(static_cast<std::uint8_t>(col), static_cast<std::uint8_t>(row));
}

bool StartsWith(const ShortString& text, std::uint8_t c) { return !text.empty() && text[0] == c; }

void DropFirst(ShortString& text) { text = text.Sub(1, ShortString::kCapacity); }

std::uint8_t ApplyColourRule(std::uint8_t attr, std::uint16_t n) {
  switch (n) {
    case 0:
      return kAttrReset;
    case 1:
      return attr | kAttrBright;
    case 5:
      return attr | kAttrBlink;
    default:
      break;
  }
  if (n >= 30 && n <= 37) {
    return static_cast<std::uint8_t>((attr & kKeepAllButForeground) | kAnsiToPcColour[n - 30]);
  }
  if (n >= 40 && n <= 47) {
    return static_cast<std::uint8_t>((attr & kKeepAllButBackground) | (kAnsiToPcColour[n - 40] << kBackgroundShift));
  }
  return attr;
}

// params holds the parameters with the final behind them, as in "10;5H".
void CarryOutFinal(std::uint8_t finalByte, ShortString& params) {
  switch (finalByte) {
    case 'H':  // CUP
    case 'F': {
      std::uint16_t row = TakeNumber(params);
      if (StartsWith(params, kParameterSeparator)) {
        DropFirst(params);
        // A row with an empty column ("5;H") is no position at all.
        if (!params.empty() && IsDigit(params[0])) {
          std::uint16_t col = TakeNumber(params);
          MoveTo(col, row);
        }
      } else {
        MoveTo(1, row);
      }
      return;
    }
    case 'A': {  // CUU
      std::uint16_t n = TakeNumber(params);
      MoveTo(con_where_x(), con_where_y() - n);
      return;
    }
    case 'B': {  // CUD
      std::uint16_t n = TakeNumber(params);
      MoveTo(con_where_x(), con_where_y() + n);
      return;
    }
    case 'C': {  // CUF
      std::uint16_t n = TakeNumber(params);
      MoveTo(con_where_x() + n, con_where_y());
      return;
    }
    case 'D': {  // CUB
      std::uint16_t n = TakeNumber(params);
      MoveTo(con_where_x() - n, con_where_y());
      return;
    }
    case 'J':  // ED: only the whole-screen form is carried out
      if (TakeNumber(params) == 2) con_clear_window();
      return;
    case 'm': {  // SGR; an empty parameter counts as 0
      std::uint8_t attr = con_text_attr();
      for (;;) {
        attr = ApplyColourRule(attr, TakeNumber(params));
        if (!StartsWith(params, kParameterSeparator)) break;
        DropFirst(params);
      }
      con_set_text_attr(attr);
      return;
    }
    default:
      // EL, SCP and RCP with parameters, and every other final: dropped.
      return;
  }
}

void IdleChar(std::uint8_t c) {
  switch (c) {
    case kEsc:
      localAnsi.ansiPending.Append(kEsc);
      return;
    case kNul:
      return;
    case kBs:
    case kDel:
      if (con_where_x() != 1) {
        con_write_char(kBs);
        con_write_char(kBlank);
        con_write_char(kBs);
      }
      return;
    case kTab:
      do {
        con_write_char(kBlank);
      } while (con_where_x() % kTabWidth != 1);
      return;
    case kFf:
      con_clear_window();
      return;
    default:
      con_write_char(c);
      return;
  }
}

void EscapeChar(std::uint8_t c) {
  switch (c) {
    case '[':
      localAnsi.ansiPending.Append(c);
      return;
    case kEsc:
      // The first ESC shows as its glyph; the second may still begin a sequence.
      con_write_char(kEsc);
      return;
    default:
      // Written as it is: a TAB or FF here shows its glyph, a BS only steps back.
      con_write_char(kEsc);
      con_write_char(c);
      localAnsi.ansiPending.clear();
      return;
  }
}

void BracketChar(std::uint8_t c) {
  if (IsDigit(c)) {
    localAnsi.ansiPending.Append(c);
    return;
  }
  switch (c) {
    case 's':  // SCP
      localAnsi.ansiSavedRow = static_cast<std::int16_t>(con_where_y());
      localAnsi.ansiSavedCol = static_cast<std::int16_t>(con_where_x());
      break;
    case 'u':  // RCP
      MoveTo(localAnsi.ansiSavedCol, localAnsi.ansiSavedRow);
      break;
    case 'K':  // EL
      con_clear_eol();
      break;
    case 'H':  // CUP
    case 'F':
      MoveTo(1, 1);
      break;
    case 'A':  // CUU
      MoveTo(con_where_x(), con_where_y() - 1);
      break;
    case 'B':  // CUD
      MoveTo(con_where_x(), con_where_y() + 1);
      break;
    case 'C':  // CUF
      MoveTo(con_where_x() + 1, con_where_y());
      break;
    case 'D':  // CUB
      MoveTo(con_where_x() - 1, con_where_y());
      break;
    default:
      // ";", "?", "J", "m" and the rest: the sequence and this byte are lost.
      break;
  }
  localAnsi.ansiPending.clear();
}

void ParametersChar(std::uint8_t c) {
  if (IsDigit(c) || c == kParameterSeparator) {
    // A full text keeps its first 255 bytes; the sequence still ends at its final.
    localAnsi.ansiPending.Append(c);
    return;
  }
  ShortString params = localAnsi.ansiPending.Sub(kIntroducerLength, ShortString::kCapacity);
  params.Append(c);
  CarryOutFinal(c, params);
  localAnsi.ansiPending.clear();
}

void Step(std::uint8_t c) {
  switch (CurrentState()) {
    case AnsiState::Idle:
      IdleChar(c);
      return;
    case AnsiState::Escape:
      EscapeChar(c);
      return;
    case AnsiState::Bracket:
      BracketChar(c);
      return;
    case AnsiState::Parameters:
      ParametersChar(c);
      return;
  }
}

}  // namespace

bool IsDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

std::uint16_t TakeNumber(ShortString& text) {
  std::uint16_t number = 0;
  std::size_t digits = 0;
  while (digits < text.size() && IsDigit(text[digits])) {
    number = static_cast<std::uint16_t>(number * 10 + (text[digits] - '0'));
    ++digits;
  }
  if (digits > 0) text = text.Sub(digits, ShortString::kCapacity);
  return number;
}

void LocalAnsiChar(std::uint8_t c) {
  // Nearly every byte the door shows is plain text with nothing pending.
  if (localAnsi.ansiPending.empty() && c >= kFirstPrintable && c != kDel) {
    con_write_char(c);
    return;
  }
  Step(c);
}

void LocalAnsiWrite(const ShortString& text) {
  const std::uint8_t* bytes = text.data();
  for (std::size_t i = 0, n = text.size(); i < n; ++i) LocalAnsiChar(bytes[i]);
}
