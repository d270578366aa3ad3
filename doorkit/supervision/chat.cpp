#include "doorkit/supervision/chat.h"

#include "doorkit/core/door_info.h"
#include "doorkit/kit_state.h"
#include "doorkit/output/output.h"
#include "doorkit/output/video.h"
#include "doorkit/serial/com.h"
#include "doorkit/supervision/ansi_probe.h"
#include "doorkit/supervision/input.h"
#include "doorkit/supervision/status_line.h"
#include "doorkit/supervision/sysop_keys.h"
#include "doorkit/supervision/time.h"
#include "platform/ascii.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/dos/halt.h"
#include "platform/pc/machine.h"

namespace {

constexpr std::uint8_t kBlank = ' ';
constexpr std::uint8_t kDoubleLine = 0xCD;

constexpr std::int16_t kBlack = 0;
constexpr std::int16_t kDividerColour = 14;  // yellow
constexpr std::int16_t kTitleColour = 10;    // light green
constexpr std::int16_t kSysopColour = 15;    // white
constexpr std::int16_t kCallerColour = 11;   // light cyan
constexpr std::int16_t kMessageColour = 13;  // light magenta

constexpr std::int16_t kDividerRow = 11;
constexpr std::int16_t kTitleColumn = 33;
constexpr int kDividerLength = kScreenColumns;

// A line holds 79 characters: the cursor may stand in column 80, but a
// character is never written there, so the console never wraps on its own.
constexpr std::int16_t kLastTextColumn = 79;
constexpr std::int16_t kWrapColumn = kScreenColumns;
constexpr int kCellBytes = 2;

constexpr int kHalfRows = 10;
constexpr int kKeptCells = kChatKeptRows * kScreenColumns;

constexpr std::int32_t kStatusRefreshSeconds = 60;
constexpr std::uint32_t kEndedPauseMs = 1000;

constexpr const char* kChatTitle = " Chat Mode ";
constexpr const char* kChatEntered = "Chat mode entered..........";
constexpr const char* kChatEnded = "Chat mode ended..........";

constexpr ShortString kRubOut("\x08 \x08");
constexpr ShortString kEraseToEnd("\x1B[K");  // EL
constexpr ShortString kBlankBack(" \x08");

struct HalfRules {
  std::int16_t colour;
  std::int16_t top;
  std::int16_t last;
  std::int16_t restart;  // top + 4: below the four rows a scroll keeps
};

constexpr HalfRules kHalves[2] = {
    {kSysopColour, 1, 10, 5},
    {kCallerColour, 12, 21, 16},
};

const HalfRules& HalfOf(ChatSide side) { return kHalves[static_cast<int>(side)]; }
std::int16_t& RowOf(ChatSide side) { return side == ChatSide::Sysop ? chatState.sysopRow : chatState.callerRow; }
std::int16_t& ColOf(ChatSide side) { return side == ChatSide::Sysop ? chatState.sysopCol : chatState.callerCol; }

std::int32_t SecondsNow() { return SecondsOfDay(dos_get_time()); }

ShortString OneByte(std::uint8_t c) { return ShortString(&c, 1); }

// The side's cursor moves to the start of its next row; a full half keeps
// its last four rows at its top and goes on below them.
void NewLine(ChatSide side) {
  std::int16_t& row = RowOf(side);
  ++row;
  ColOf(side) = 1;
  if (row > HalfOf(side).last) {
    ChatScrollHalf(side);
    row = HalfOf(side).restart;
  }
}

// True when the sysop ended chat.
bool HandleForSide(ChatSide side, std::uint8_t ch) {
  const HalfRules& half = HalfOf(side);
  std::int16_t& row = RowOf(side);
  std::int16_t& col = ColOf(side);

  if (ch == ascii::kFf) return false;
  if (side == ChatSide::Sysop && ch == ascii::kNul) return false;

  if (chatState.sideOnScreen != side) {
    chatState.sideOnScreen = side;
    DoorSetColor(half.colour, kBlack);
    DoorGotoXY(col, row);
  }

  if (side == ChatSide::Sysop && ch == ascii::kEsc) {
    chatState.chatActive = false;
    return true;
  }

  if (ch == ascii::kCr || (ch == kBlank && col == kLastTextColumn)) {
    NewLine(side);
    DoorGotoXY(col, row);
    return false;
  }

  if (ch == ascii::kBs) {
    // Lines are never joined: a backspace at the left edge does nothing.
    if (col != 1) {
      DoorWrite(kRubOut);
      --col;
    }
    return false;
  }

  if (col == kWrapColumn) {
    SaveScreenRegion(1, row, kScreenColumns, row, chatState.chatRows);
    ShortString line;
    for (int c = 0; c < kLastTextColumn; ++c) line.Append(chatState.chatRows[c * kCellBytes]);
    ShortString carried = ChatWrapWord(line, ch);
    NewLine(side);
    DoorGotoXY(1, row);
    DoorWrite(carried);
    col = static_cast<std::int16_t>(carried.size() + 1);
    return false;
  }

  DoorWrite(OneByte(ch));
  ++col;
  return false;
}

void DrawSplitScreen() {
  DoorWrite(OneByte(ascii::kFf));

  DoorGotoXY(1, kDividerRow);
  DoorSetColor(kDividerColour, kBlack);
  for (int i = 0; i < kDividerLength; ++i) DoorWrite(OneByte(kDoubleLine));

  DoorGotoXY(kTitleColumn, kDividerRow);
  DoorWrite("[");
  DoorSetColor(kTitleColour, kBlack);
  DoorWrite(kChatTitle);
  DoorSetColor(kDividerColour, kBlack);
  DoorWrite("]");

  DoorGotoXY(1, 1);
  DoorSetColor(kSysopColour, kBlack);
  chatState.sysopRow = HalfOf(ChatSide::Sysop).top;
  chatState.sysopCol = 1;
  chatState.callerRow = HalfOf(ChatSide::Caller).top;
  chatState.callerCol = 1;
  chatState.sideOnScreen = ChatSide::Sysop;
}

void RunSplitScreen() {
  DrawSplitScreen();
  for (;;) {
    // DoorReadKey is called only with something waiting, so its idle and
    // time watchdogs never fire here, except while it waits after a sysop
    // function key; the line is watched at every pass all the same.
    WatchLine();
    if (kbd_key_pressed()) {
      if (HandleForSide(ChatSide::Sysop, DoorReadKey())) return;
    } else if (RemoteCall() && ComCharReady()) {
      HandleForSide(ChatSide::Caller, DoorReadKey());
    }
  }
}

// The loan of ANSI to a caller whose drop file said no ANSI but whose
// terminal answered the probe. An end of the program inside chat signs off
// with the loan still in force: chat's colours reached the caller's terminal
// as sequences, and only sequences take them back. Should that end unwind
// (as it does under test), the record is put right on the way out.
struct AnsiLoan {
  AnsiLoan() {
    DoorInfo.ansiEnabled = true;
    chatState.ansiLent = true;
  }
  AnsiLoan(const AnsiLoan&) = delete;
  AnsiLoan& operator=(const AnsiLoan&) = delete;
  ~AnsiLoan() { GiveBack(); }

  void GiveBack() {
    if (!chatState.ansiLent) return;
    DoorInfo.ansiEnabled = false;
    chatState.ansiLent = false;
  }
};

void RunSplitScreenOnLoan() {
  AnsiLoan loan;
  RunSplitScreen();
  // Both sides go back to the door's colours while sequences still act; the
  // way back then runs as the caller's own setting says, characters only,
  // and the door goes on in the colour it had before chat.
  DoorSetColor(chatState.savedFore, chatState.savedBack);
  loan.GiveBack();
}

// CR gives a blank line between paragraphs; a blank or BS goes out as it
// is (BS erases nothing here); the rest goes through the word wrap.
void LineLayoutChar(std::uint8_t ch) {
  if (ch == ascii::kCr) {
    DoorWriteLn("");
    DoorWriteLn("");
  } else if (ch == kBlank || ch == ascii::kBs) {
    DoorWrite(OneByte(ch));
  } else {
    ChatLineOut(ch);
  }
}

void RunLineLayout() {
  DoorSetColor(kMessageColour, kBlack);
  DoorWriteLn("");
  DoorWriteLn(kChatEntered);
  DoorWriteLn("");

  for (;;) {
    end_if_requested();
    if (RemoteCall() && !ComCarrier()) Halt(0);

    std::int32_t now = SecondsNow();
    if (ElapsedSeconds(chatState.statusReference, now) > kStatusRefreshSeconds) {
      RefreshStatusLine();
      chatState.statusReference = now;
    }

    if (kbd_key_pressed()) {
      DoorSetColor(kSysopColour, kBlack);
      // SysopKey rather than DoorReadKey: the function keys work, the
      // watchdogs do not run.
      std::uint8_t ch = SysopKey();
      if (ch == ascii::kEsc) break;
      if (ch != ascii::kNul) LineLayoutChar(ch);
    }

    if (RemoteCall() && ComCharReady()) {
      DoorSetColor(kCallerColour, kBlack);
      LineLayoutChar(ComReadChar());
    }
  }

  chatState.chatActive = false;
  DoorSetColor(kMessageColour, kBlack);
  DoorWriteLn("");
  DoorWriteLn(kChatEnded);
  machine_delay_ms(kEndedPauseMs);
}

void WayBack() {
  DoorSetColor(chatState.savedFore, chatState.savedBack);
  DoorClearScreen();
  RepaintSavedScreen(chatState.chatScreen);
  DoorSetColor(chatState.savedFore, chatState.savedBack);
  DoorWrite(kBlankBack);
  DoorGotoXY(chatState.savedCol, chatState.savedRow);
}

}  // namespace

void ChatMode() {
  chatState.chatActive = true;
  chatState.statusReference = SecondsNow();
  chatState.savedCol = static_cast<std::int16_t>(con_where_x());
  chatState.savedRow = static_cast<std::int16_t>(con_where_y());
  chatState.savedFore = CurrentForeground();
  chatState.savedBack = CurrentBackground();
  SaveScreenRegion(1, 1, kScreenColumns, kScreenRows, chatState.chatScreen);

  if (DoorInfo.ansiEnabled) {
    RunSplitScreen();
  } else if (DetectAnsi()) {
    RunSplitScreenOnLoan();
  } else {
    RunLineLayout();
  }

  WayBack();
}

ShortString ChatWrapWord(const ShortString& line, std::uint8_t ch) {
  ShortString carried;
  if (ch == kBlank) return carried;

  std::size_t blankAt = 0;  // 1-based; 0 for none
  for (std::size_t i = line.size(); i >= 1; --i) {
    if (line[i - 1] == kBlank) {
      blankAt = i;
      break;
    }
  }

  if (blankAt == 0) {
    // The cursor leaves column 80 for the next row; the word is broken.
    DoorWriteLn("");
    carried.Append(ch);
    return carried;
  }

  for (std::size_t i = 0; i < line.size() - blankAt + 1; ++i) DoorWrite(kRubOut);
  carried = line.Sub(blankAt, ShortString::kCapacity);
  carried.Append(ch);
  return carried;
}

void ChatScrollHalf(ChatSide side) {
  const HalfRules& half = HalfOf(side);
  SaveScreenRegion(1, static_cast<std::int16_t>(half.last - kChatKeptRows + 1), kScreenColumns, half.last,
                   chatState.chatRows);

  DoorGotoXY(1, half.top);
  for (int i = 0; i < kHalfRows; ++i) DoorWriteLn(kEraseToEnd);

  // Each row fills all 80 columns, so the text wraps onto the next row by
  // itself and needs no positioning; the kept rows take the side's colour.
  DoorGotoXY(1, half.top);
  DoorSetColor(half.colour, kBlack);
  for (int cell = 0; cell < kKeptCells; ++cell) DoorWrite(OneByte(chatState.chatRows[cell * kCellBytes]));
}

void ChatLineOut(std::uint8_t ch) {
  if (con_where_x() != kWrapColumn) {
    DoorWrite(OneByte(ch));
    return;
  }

  const int y = con_where_y();
  std::uint8_t work[kLastTextColumn * kCellBytes];
  SaveScreenRegion(1, static_cast<std::int16_t>(y), kLastTextColumn, static_cast<std::int16_t>(y), work);

  // Column 1 never counts as a word boundary: a line that starts with a
  // blank is not emptied onto the next.
  int blankAt = 0;
  for (int cell = kLastTextColumn; cell >= 2; --cell) {
    if (work[(cell - 1) * kCellBytes] == kBlank) {
      blankAt = cell;
      break;
    }
  }

  if (blankAt == 0) {
    DoorWrite(OneByte(ch));
    return;
  }

  for (int i = 0; i < kLastTextColumn - blankAt; ++i) DoorWrite(kRubOut);
  DoorWriteLn(" ");
  for (int cell = blankAt + 1; cell <= kLastTextColumn; ++cell) DoorWrite(OneByte(work[(cell - 1) * kCellBytes]));
  DoorWrite(OneByte(ch));
}

bool ChatActive() { return chatState.chatActive; }
