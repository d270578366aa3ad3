#include "doorkit/supervision/status_line.h"

#include "doorkit/core/door_info.h"
#include "doorkit/output/video.h"
#include "doorkit/supervision/time.h"
#include "platform/console.h"

StatusState statusState;

namespace {

constexpr std::uint8_t kStatusAttr = 0x70;  // black on light grey
constexpr int kNumberWidth = 3;             // a minimum: wider numbers are written whole

// Rows of the status window, which covers screen rows 24 and 25.
constexpr int kFirstRow = 1;
constexpr int kSecondRow = 2;

void WriteAt(int col, int row, const ShortString& text) {
  con_goto_xy(col, row);
  con_write(text);
}

void DrawCallerMode() {
  const std::int16_t used = MinutesUsed();

  ShortString name = DoorInfo.userName;
  name.Append(static_cast<std::uint8_t>(' '));
  WriteAt(2, kFirstRow, name);
  WriteAt(40 - static_cast<int>(DoorInfo.doorName.size() / 2), kFirstRow, DoorInfo.doorName);
  WriteAt(66, kFirstRow, "Time On  : ");
  con_write_number(used, kNumberWidth);

  ShortString security("Security Level: ");
  security.AppendDecimal(DoorInfo.securityLevel);
  WriteAt(2, kSecondRow, security);
  WriteAt(33, kSecondRow, "[HOME] For Help");

  ShortString speed;
  if (DoorInfo.baudRate == 0) {
    speed.Append("(LOCAL)");
  } else {
    speed.Append(static_cast<std::uint8_t>('('));
    speed.AppendDecimal(DoorInfo.baudRate);
    speed.Append(static_cast<std::uint8_t>(')'));
  }
  WriteAt(55 - static_cast<int>(speed.size() / 2), kSecondRow, speed);
  WriteAt(66, kSecondRow, "Time Left :");
  con_write_number(DoorInfo.minutesAllowed - used, kNumberWidth);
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

  con_window(1, 24, 80, 25);
  con_set_text_attr(kStatusAttr);
  if (full) con_clear_window();
  if (statusState.statusHelp) {
    DrawHelpMode();
  } else {
    DrawCallerMode();
  }

  con_window(1, 1, 80, 23);
  con_goto_xy(col, row);
  con_set_text_attr(attr);
  RestoreCursor();
}
