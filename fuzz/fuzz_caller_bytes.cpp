// Whatever a caller sends while the door reads a line: the receive
// interrupt and its ring, XON/XOFF, the echo through both sides and the
// local ANSI interpreter.
#include <cstdint>
#include <cstdlib>

#include "doorkit/core/door_info.h"
#include "doorkit/serial/com.h"
#include "doorkit/supervision/input.h"
#include "platform/clock.h"
#include "platform/console/console.h"
#include "platform/dos/halt.h"
#include "platform/line/line_script.h"
#include "platform/pc/machine.h"
#include "tests/support/door_kit_reset.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ManualClock clock;
  ResetDoorKit(clock);
  OpenDoorWindow();

  ScriptedLine line;
  machine_attach_line(1, &line);
  DoorInfo.baudRate = 19200;
  DoorInfo.comPort = 1;
  ComOpen(1);
  ComSetParams(19200, 8, 0, 1);
  line.Push(data, size);
  // A caller's XOFF holds every echo until the caller sends again; a real
  // caller does, or hangs up. This one always ends with XON and a CR.
  line.Push("\x11\r");
  try {
    ShortString got = DoorReadLine();
    if (got.size() > ShortString::kCapacity) std::abort();
  } catch (const HaltException&) {
  }
  int x = con_where_x(), y = con_where_y();
  if (x < 1 || x > 80 || y < 1 || y > 23) std::abort();
  ComClose();
  machine_reset();
  return 0;
}
