#include "tests/support/door_kit_reset.h"

#include "doorkit/core/door_info.h"
#include "doorkit/kit_state.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/dos/halt.h"
#include "platform/pc/machine.h"

void ResetDoorKit(ManualClock& clock) {
  clock_install(&clock);
  machine_reset();
  con_reset_headless();
  // The sysop's keyboard is the test's script, which may give keys at any
  // time; a test of a door with no keyboard resets the console again.
  kbd_script("");
  halt_reset();
  halt_throw_in_tests(true);
  doorKit = {};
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

void StartLocalCall(const char* name) {
  con_reset_headless();
  kbd_script("");
  DoorInfo = {};
  DoorInfo.userName = name;
  DoorInfo.minutesAllowed = 60;
  timeState.doorStartTime = dos_get_time();
}
