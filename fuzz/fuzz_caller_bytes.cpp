// Whatever a caller sends while the door reads a line: the receive
// interrupt and its ring, XON/XOFF, the echo through both sides and the
// local ANSI interpreter.
#include <poll.h>

#include <cstdint>
#include <cstdlib>

#include "doorkit/core/door_info.h"
#include "doorkit/kit_state.h"
#include "doorkit/serial/com.h"
#include "doorkit/supervision/input.h"
#include "platform/clock.h"
#include "platform/console/console.h"
#include "platform/dos/halt.h"
#include "platform/line/line_script.h"
#include "platform/pc/machine.h"
#include "tests/support/door_kit_reset.h"

namespace {

// 19200 bit/s, ten bits a character.
constexpr std::int64_t kCharacterMicros = 521;

// The manual clock, moved on by one character time at every look at it,
// with the hardware brought up to date at each look at the time of day.
// The door's waits look at the time of day at every pass, so each pass
// finds the next byte on the wire and its interrupt taken, as a door on a
// busy line does; the machine's own services look at the monotonic time, so
// a wait that only polls the UART (a caller's XOFF pause) sees the next byte
// at the next service. With the time standing still the machine would first
// sit out its idle rounds for every byte the caller sends.
class PacedClock final : public Clock {
 public:
  explicit PacedClock(ManualClock& manual) : manual_(manual) {}
  // Each move is a jump, so the machine never answers with a time of day
  // it read before the move.
  std::int64_t NowMicros() override {
    manual_.Advance(kCharacterMicros);
    ++jumps_;
    return manual_.NowMicros();
  }
  TimeOfDay TimeOfDayNow() override {
    manual_.Advance(kCharacterMicros);
    ++jumps_;
    machine_service();
    return manual_.TimeOfDayNow();
  }
  std::int64_t UtcSeconds() override { return manual_.UtcSeconds(); }
  int Block(std::int64_t deadline_micros, pollfd* fds, int nfds) override {
    return manual_.Block(deadline_micros, fds, nfds);
  }
  bool WatchesDescriptors() const override { return false; }

 private:
  ManualClock& manual_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ManualClock manual;
  static PacedClock clock(manual);
  ResetDoorKit(manual);
  clock_install(&clock);
  OpenDoorWindow();

  ScriptedLine line;
  machine_attach_line(1, &line);
  DoorInfo.baudRate = 19200;
  DoorInfo.comPort = 1;
  // A caller with time left: the time-limit watchdog would end the first wait.
  DoorInfo.minutesAllowed = 60;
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
