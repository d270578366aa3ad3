#include "doorkit/supervision/ansi_probe.h"

#include "doorkit/core/door_info.h"
#include "doorkit/kit_state.h"
#include "doorkit/output/output.h"
#include "doorkit/serial/com.h"
#include "platform/ascii.h"
#include "platform/dos/halt.h"
#include "platform/pc/machine.h"

namespace {

// The BIOS timer runs at about 18.2 ticks a second; counting 18 changes of
// the tick word a second makes a wait a little shorter than asked.
constexpr std::int32_t kTicksPerSecond = 18;

// Below this rate a terminal's answer takes longer to come back.
constexpr std::int32_t kFastLineRate = 2400;
constexpr std::int16_t kSlowLineWaitSeconds = 6;
constexpr std::int16_t kFastLineWaitSeconds = 3;
// The answer is over once the line stays quiet this long.
constexpr std::int16_t kAnswerSilenceSeconds = 1;

constexpr std::int16_t kTimedOut = -1;

// The cursor-position request (DSR 6), then three rub-outs a visible
// character for a terminal that prints the request instead of answering it.
constexpr ShortString kProbe("\x1B[6n\x08 \x08\x08 \x08\x08 \x08\x08 \x08");

}  // namespace

std::int16_t ComReadTimed(std::int16_t seconds) {
  std::uint16_t lastTick = bios_tick_word();
  // One step per change of the tick word that is seen, however many ticks
  // went by between two looks.
  std::int32_t countdown = kTicksPerSecond * seconds;
  for (;;) {
    end_if_requested();
    if (!ComCarrier()) Halt(0);
    if (ComCharReady()) return ComReadChar();
    std::uint16_t tick = bios_tick_word();
    if (tick != lastTick) {
      lastTick = tick;
      --countdown;
      if (countdown <= 0) return kTimedOut;
    }
  }
}

bool DetectAnsi() {
  // The sysop's own screen is the local interpreter: it always takes ANSI.
  if (!RemoteCall()) return true;

  // Keys typed before the request must not pass for its answer.
  while (ComCarrier() && ComCharReady()) ComReadChar();

  DoorWrite(kProbe);

  std::int16_t seconds = DoorInfo.baudRate < kFastLineRate ? kSlowLineWaitSeconds : kFastLineWaitSeconds;
  if (ComReadTimed(seconds) != ascii::kEsc) return false;

  // Only the first byte of the answer counts; the rest, and whatever the
  // caller types until the line goes quiet, is dropped.
  while (ComCarrier()) {
    if (ComReadTimed(kAnswerSilenceSeconds) == kTimedOut) break;
  }
  return true;
}
