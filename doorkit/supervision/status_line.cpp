#include "doorkit/supervision/status_line.h"

#include "doorkit/core/door_info.h"
#include "doorkit/kit_state.h"
#include "doorkit/output/video.h"
#include "doorkit/supervision/time.h"
#include "platform/ascii.h"
#include "platform/console/console.h"

namespace {

constexpr std::uint8_t kStatusAttr = 0x70;  // black on light grey
constexpr std::size_t kNumberWidth = 3;     // a minimum: wider numbers are written whole

// Rows of the status window, which covers screen rows 24 and 25.
constexpr int kFirstRow = 1;
constexpr int kSecondRow = 2;

// Writing the status window's last cell through the console would scroll
// the window and wipe the caller's line off the screen at every refresh (a
// Time Left of 1000 minutes or more reaches column 80). That cell is put
// straight into video memory instead, and whatever is left of a text behind
// it has no room on the screen.
// Whether the text holds a byte the console acts on instead of showing it.
bool MovesTheCursor(const ShortString& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint8_t c = text[i];
    if (c == ascii::kBel || c == ascii::kBs || c == ascii::kLf || c == ascii::kCr) return true;
  }
  return false;
}

void StatusWrite(const ShortString& text) {
  std::size_t i = 0;
  if (!MovesTheCursor(text)) {
    // Cell after cell: everything up to the screen's last cell goes in one
    // run, and only that cell is left to the loop below.
    const std::size_t room =
        static_cast<std::size_t>((kSecondRow - con_where_y()) * kScreenColumns + (kScreenColumns - con_where_x()));
    i = text.size() < room ? text.size() : room;
    con_write_run(text.data(), i);
  }
  for (; i < text.size(); ++i) {
    if (con_where_x() == kScreenColumns && con_where_y() == kSecondRow) {
      // The screen's last cell: character, then attribute.
      std::uint8_t* cell = video_memory(VideoSegment()) + kScreenBytes - 2;
      cell[0] = text[i];
      cell[1] = kStatusAttr;
      return;
    }
    con_write_char(text[i]);
  }
}

void WriteAt(int col, int row, const ShortString& text) {
  con_goto_xy(col, row);
  StatusWrite(text);
}

void WriteNumber(std::int32_t value) {
  ShortString digits;
  digits.AppendDecimal(value);
  ShortString padded;
  for (std::size_t n = digits.size(); n < kNumberWidth; ++n) padded.Append(static_cast<std::uint8_t>(' '));
  padded.Append(digits);
  StatusWrite(padded);
}

void DrawCallerMode() {
  const std::int16_t used = MinutesUsed();

  ShortString name = DoorInfo.userName;
  name.Append(static_cast<std::uint8_t>(' '));
  WriteAt(2, kFirstRow, name);
  WriteAt(40 - static_cast<int>(DoorInfo.doorName.size() / 2), kFirstRow, DoorInfo.doorName);
  WriteAt(66, kFirstRow, "Time On  : ");
  WriteNumber(used);

  ShortString security("Security Level: ");
  security.AppendDecimal(DoorInfo.securityLevel);
  WriteAt(2, kSecondRow, security);
  WriteAt(33, kSecondRow, "[HOME] For Help");

  ShortString speed;
  if (!RemoteCall()) {
    speed.Append("(LOCAL)");
  } else {
    speed.Append(static_cast<std::uint8_t>('('));
    speed.AppendDecimal(DoorInfo.baudRate);
    speed.Append(static_cast<std::uint8_t>(')'));
  }
  WriteAt(55 - static_cast<int>(speed.size() / 2), kSecondRow, speed);
  WriteAt(66, kSecondRow, "Time Left :");
  WriteNumber(DoorInfo.minutesAllowed - used);
}

void DrawHelpMode() {
  WriteAt(2, kFirstRow, "[F6] Take 5 Minutes");
  WriteAt(30, kFirstRow, "[ALT]+[D] Drop To DOS");
  WriteAt(65, kFirstRow, "[F9] Quit Door");
  WriteAt(2, kSecondRow, "[F7] Give 5 Minutes");
  WriteAt(30, kSecondRow, "[F10] Chat Mode");
}

}  // namespace

void DrawStatusLine(bool full) {
  HideCursor();
  const int col = con_where_x();
  const int row = con_where_y();
  const std::uint8_t attr = con_text_attr();

  con_window(1, kDoorLastRow + 1, kScreenColumns, kScreenRows);
  con_set_text_attr(kStatusAttr);
  if (full) con_clear_window();
  if (statusState.statusHelp) {
    DrawHelpMode();
  } else {
    DrawCallerMode();
  }

  con_window(1, 1, kScreenColumns, kDoorLastRow);
  con_goto_xy(col, row);
  con_set_text_attr(attr);
  RestoreCursor();
}

void ToggleStatusHelp() { statusState.statusHelp = !statusState.statusHelp; }
