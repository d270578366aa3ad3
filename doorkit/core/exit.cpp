#include "doorkit/core/exit.h"

#include "doorkit/core/door_info.h"
#include "doorkit/kit_state.h"
#include "doorkit/output/output.h"
#include "doorkit/serial/com.h"
#include "doorkit/supervision/input.h"
#include "doorkit/supervision/status_line.h"
#include "platform/console/console.h"
#include "platform/pc/machine.h"

namespace {
constexpr const char* kSignOffTitle = " =Tavrel=  ";
constexpr const char* kCredit = "Tavrel Wall - the last word on your BBS. Thanks for calling!";
constexpr std::uint32_t kSignOffPauseMs = 2000;
}  // namespace

void DoorExitProc() {
  // A caller whose carrier is gone sees nothing, so nothing is sent and no
  // time is spent on the pause; nor does a sysop whose terminal hung up on
  // a local call. Nor is anything sent to a caller who holds sending with
  // XOFF, or whose line stopped taking what is sent: the sign-off would
  // only wait out the pause.
  bool callerCanSee = RemoteCall() ? ComCarrier() && !ComHeldByXoff() && !ComSendStalled() : !LocalSideGone();
  if (callerCanSee) {
    DoorSetColor(10, 0);
    DoorWrite(kSignOffTitle);
    DoorWriteLn("");
    DoorSetColor(14, 0);
    DoorWriteLn(kCredit);
    DoorSetColor(7, 0);
    machine_delay_ms(kSignOffPauseMs);
  }
  DoorSetColor(7, 0);
  ComClose();
  // The window stays on the status rows: whatever runs next writes below the
  // door's last screen, which stays visible above.
  con_set_text_attr(0x07);
  con_window(1, kDoorLastRow + 1, kScreenColumns, kScreenRows);
  con_clear_window();
}
