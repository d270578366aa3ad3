#include "doorkit/supervision/sysop_keys.h"

#include "doorkit/core/door_info.h"
#include "doorkit/kit_state.h"
#include "doorkit/output/ansi_color.h"
#include "doorkit/output/output.h"
#include "doorkit/output/video.h"
#include "doorkit/supervision/chat.h"
#include "doorkit/supervision/status_line.h"
#include "platform/ascii.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/dos/halt.h"

namespace {

constexpr std::uint8_t kScanAltD = 0x20;
constexpr std::uint8_t kScanF6 = 0x40;
constexpr std::uint8_t kScanF7 = 0x41;
constexpr std::uint8_t kScanF9 = 0x43;
constexpr std::uint8_t kScanF10 = 0x44;
constexpr std::uint8_t kScanHome = 0x47;

constexpr std::int16_t kMinutesStep = 5;

constexpr int kImageRowBytes = kScreenColumns * 2;
constexpr int kDoorWindowRows = 23;
// The door window's last row stops short of its last cells: a character in
// the window's last cell would wrap the cursor and scroll the window.
constexpr int kLastRowColumns = 78;

constexpr std::int16_t kShellFore = 14;  // yellow
constexpr std::int16_t kShellBack = 0;
constexpr std::uint8_t kShellLocalAttr = 0x07;

constexpr const char* kDroppedToDos = "Your sysop has dropped to DOS.....";
constexpr const char* kTypeExit = "Type EXIT to return to the door.....";

void ConsoleWriteLine(const char* text) {
  con_write(text);
  con_write_char('\r');
  con_write_char('\n');
}

}  // namespace

std::uint8_t SysopKey() {
  std::uint8_t key = kbd_read_key();
  if (key != kKeyExtended) return key;

  switch (kbd_read_key()) {
    case kScanAltD: DosShell(); break;
    case kScanF6:
      DoorInfo.minutesAllowed = static_cast<std::int16_t>(DoorInfo.minutesAllowed - kMinutesStep);
      RefreshStatusLine();
      break;
    case kScanF7:
      DoorInfo.minutesAllowed = static_cast<std::int16_t>(DoorInfo.minutesAllowed + kMinutesStep);
      RefreshStatusLine();
      break;
    case kScanF9: Halt(0);
    case kScanF10:
      // Chat reads its keys through here too; a second chat inside the first
      // would have nowhere to return to.
      if (!ChatActive()) ChatMode();
      break;
    case kScanHome:
      ToggleStatusHelp();
      RepaintStatusLine();
      break;
    default: break;
  }
  return 0;
}

void RepaintSavedScreen(const std::uint8_t* image) {
  std::uint8_t lastAttr = 0;
  // Characters of one colour go out together; the bytes on both sides are
  // the same as one write a cell.
  ShortString run;
  for (int row = 1; row <= kDoorWindowRows; ++row) {
    int columns = row == kDoorWindowRows ? kLastRowColumns : kScreenColumns;
    const std::uint8_t* cell = image + (row - 1) * kImageRowBytes;
    for (int col = 1; col <= columns; ++col, cell += 2) {
      std::uint8_t ch = cell[0];
      std::uint8_t attr = cell[1];
      if (DoorInfo.ansiEnabled && attr != lastAttr) {
        if (!run.empty()) DoorWrite(run);
        run.clear();
        lastAttr = attr;
        DoorWrite(AnsiColorCode(attr));
      }
      if (run.size() == ShortString::kCapacity) {
        DoorWrite(run);
        run.clear();
      }
      run.Append(ch);
    }
  }
  if (!run.empty()) DoorWrite(run);
}

void DosShell() {
  int savedX = con_where_x();
  int savedY = con_where_y();
  std::int16_t savedFore = CurrentForeground();
  std::int16_t savedBack = CurrentBackground();
  SaveScreenRegion(1, 1, kScreenColumns, kScreenRows, sysopKeyState.shellScreen);

  DoorSetColor(kShellFore, kShellBack);
  DoorWriteLn("");
  DoorWriteLn(kDroppedToDos);

  std::uint8_t savedDrive = dos_get_drive();
  ShortString savedDir = dos_get_dir();

  con_set_text_attr(kShellLocalAttr);
  con_clear_window();
  ConsoleWriteLine(kTypeExit);

  // The serial driver stays in: what the caller types meanwhile waits in
  // the receive ring.
  dos_swap_vectors();
  ShortString shell = dos_command_interpreter();
  if (!shell.empty()) dos_exec(shell, "");
  dos_swap_vectors();

  dos_set_drive(savedDrive);
  dos_change_dir(savedDir);
  // Going on in another directory would put wall.dat and user.log in the
  // wrong place.
  io_check();

  RestoreScreenRegion(1, 1, kScreenColumns, kScreenRows, sysopKeyState.shellScreen);
  con_goto_xy(savedX, savedY);

  DoorSetColor(savedFore, savedBack);
  DoorClearScreen();
  RepaintSavedScreen(sysopKeyState.shellScreen);

  DoorSetColor(savedFore, savedBack);
  ShortString blankBack(" ");
  blankBack.Append(ascii::kBs);
  DoorWrite(blankBack);
  DoorGotoXY(static_cast<std::int16_t>(savedX), static_cast<std::int16_t>(savedY));
}
