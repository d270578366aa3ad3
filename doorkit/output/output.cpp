#include "doorkit/output/output.h"

#include "doorkit/core/door_info.h"
#include "doorkit/kit_state.h"
#include "doorkit/output/ansi_color.h"
#include "doorkit/output/local_ansi.h"
#include "doorkit/serial/com.h"
#include "doorkit/supervision/status_line.h"
#include "platform/ascii.h"
#include "platform/console/console.h"

namespace {

constexpr ShortString kLineEnd("\r\n");
// ED 2, then CUP home: a DOS ANSI terminal homes the cursor on a full clear,
// but a desktop terminal, or one behind a BBS that recodes the door's
// bytes itself, leaves it where it was.
constexpr ShortString kEraseDisplay("\x1B[2J\x1B[H");
constexpr ShortString kFormFeed("\x0C");
constexpr std::uint8_t kLowNibble = 0x0F;
constexpr int kBackgroundShift = 4;

// Light grey on black: the colour every line end is written in.
constexpr std::int16_t kLineEndFore = 7;
constexpr std::int16_t kLineEndBack = 0;

// A plain OR: a background of 8-15, or a foreground that carries 128, sets blink.
std::uint16_t Attribute(std::int16_t fore, std::int16_t back) {
  return static_cast<std::uint16_t>(fore | (back << kBackgroundShift));
}

}  // namespace

[[gnu::hot]] void DoorWrite(const ShortString& text) {
  LocalAnsiWrite(text);
  // The caller gets the bytes unchanged, escape sequences and all, whatever
  // the terminal was said to take.
  if (RemoteCall()) ComSendString(text);
}

[[gnu::hot]] void DoorWriteLn(const ShortString& text) {
  DoorWrite(text);
  std::uint8_t noted = con_text_attr();
  DoorSetColor(kLineEndFore, kLineEndBack);
  LocalAnsiWrite(kLineEnd);
  if (RemoteCall()) ComSendString(kLineEnd);
  DoorSetColor(noted & kLowNibble, noted >> kBackgroundShift);
}

[[gnu::hot]] void DoorSetColor(std::int16_t fore, std::int16_t back) {
  if (!DoorInfo.ansiEnabled) return;
  // The same sequence for both sides, built once (LocalSetColor's own).
  const ShortString code = AnsiColorCode(Attribute(fore, back));
  LocalAnsiWrite(code);
  if (RemoteCall()) ComSendString(code);
}

[[gnu::hot]] void DoorGotoXY(std::int16_t col, std::int16_t row) {
  if (!DoorInfo.ansiEnabled) return;
  ShortString cup;  // CUP: row first
  cup.Append(ascii::kEsc);
  cup.Append(static_cast<std::uint8_t>('['));
  cup.AppendDecimal(row);
  cup.Append(static_cast<std::uint8_t>(';'));
  cup.AppendDecimal(col);
  cup.Append(static_cast<std::uint8_t>('H'));
  DoorWrite(cup);
}

void DoorClearScreen() {
  DoorWrite(DoorInfo.ansiEnabled ? kEraseDisplay : kFormFeed);
  // The clear took the door window only; the status rows are painted over
  // as they stand.
  RefreshStatusLine();
}

std::int16_t CurrentForeground() { return con_text_attr() & kLowNibble; }

std::int16_t CurrentBackground() { return con_text_attr() >> kBackgroundShift; }

void LocalSetColor(std::int16_t fore, std::int16_t back) {
  // The local colour changes only through the interpreter, which sets the
  // attribute to exactly the one the sequence was built from.
  LocalAnsiWrite(AnsiColorCode(Attribute(fore, back)));
}
