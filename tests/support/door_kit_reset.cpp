#include "tests/support/door_kit_reset.h"

#include "doorkit/core/door_info.h"
#include "doorkit/core/startup.h"
#include "doorkit/dropfiles/readers.h"
#include "doorkit/multitask/multitask.h"
#include "doorkit/output/local_ansi.h"
#include "doorkit/output/video.h"
#include "doorkit/serial/com.h"
#include "doorkit/supervision/chat.h"
#include "doorkit/supervision/status_line.h"
#include "doorkit/supervision/sysop_keys.h"
#include "doorkit/supervision/time.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/dos/halt.h"
#include "platform/pc/machine.h"

void ResetDoorKit(ManualClock& clock) {
  clock_install(&clock);
  machine_reset();
  con_reset_headless();
  halt_reset();
  halt_throw_in_tests(true);
  DoorInfo = {};
  startupState = {};
  door32Info = {};
  multitask = {};
  statusState = {};
  chatState = {};
  localAnsi = {};
  comState = {};
  video = {};
  timeState = {};
  sysopKeyState = {};
  dos_script_host(DosHostScript{});
  dos_io_result();
  clock.SetTimeOfDay(12, 0, 0);
  timeState.doorStartTime = clock.TimeOfDayNow();
}

void OpenDoorWindow() {
  con_window(1, 1, 80, 23);
  con_set_text_attr(0x07);
  con_clear_window();
}

void ReleaseDoorKit() {
  halt_reset();
  halt_throw_in_tests(false);
  clock_install(nullptr);
}
