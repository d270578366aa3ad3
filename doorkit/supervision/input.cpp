#include "doorkit/supervision/input.h"

#include "doorkit/core/door_info.h"
#include "doorkit/kit_state.h"
#include "doorkit/multitask/multitask.h"
#include "doorkit/output/output.h"
#include "doorkit/serial/com.h"
#include "doorkit/supervision/status_line.h"
#include "doorkit/supervision/sysop_keys.h"
#include "doorkit/supervision/time.h"
#include "platform/ascii.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/dos/halt.h"
#include "platform/pc/machine.h"

namespace {

// Where a line's input stands in what a terminal sends for a cursor or
// function key: ESC "[" parameters and a final byte, or ESC "O" and a
// letter. The byte after an ESC tells a sequence from a lone ESC, so
// nothing waits on a timer.
enum class KeySequence { None, Escape, Csi, Ss3 };

// Whether ch belongs to the sequence (and is swallowed with it); state
// moves on. A byte that cannot be part of one ends it and counts as typed.
bool InKeySequence(KeySequence& state, std::uint8_t ch) {
  switch (state) {
    case KeySequence::None: break;
    case KeySequence::Escape:
      if (ch == '[') {
        state = KeySequence::Csi;
        return true;
      }
      if (ch == 'O') {
        state = KeySequence::Ss3;
        return true;
      }
      state = KeySequence::None;
      break;
    case KeySequence::Csi:
      if (ch >= 0x20 && ch <= 0x3F) return true;
      state = KeySequence::None;
      if (ch >= 0x40 && ch <= 0x7E) return true;
      break;
    case KeySequence::Ss3:
      state = KeySequence::None;
      if (ch >= 0x40 && ch <= 0x7E) return true;
      break;
  }
  if (ch == ascii::kEsc) {
    state = KeySequence::Escape;
    return true;
  }
  return false;
}

// An idle period is a stretch of more than this many seconds with no key.
constexpr std::int32_t kIdlePeriodSeconds = 60;
constexpr std::uint16_t kIdlePeriodsToEnd = 3;

constexpr std::int16_t kMessageColumn = 1;
constexpr std::int16_t kMessageRow = 23;   // the door window's last row
constexpr std::int16_t kMessageFore = 14;  // yellow
constexpr std::int16_t kMessageBack = 0;
constexpr std::uint32_t kEndPauseMs = 1000;

constexpr const char* kCarrierLostMessage = "Loss of Carrier Detected!  Returning to BBS!";
constexpr const char* kIdleMessage = "Keyboard input time has expired!";
constexpr const char* kTimeUpMessage = "Sorry, your time has expired!";

[[noreturn]] void WatchdogEnd(const char* message, std::uint32_t pauseMs) {
  // An end that comes while a send is held does not wait for the held line
  // again: the message goes if the line takes it, and the door ends.
  if (inputState.inSendWatch) ComGiveUpHeldSends();
  DoorNotice(message);
  // A caller whose line takes nothing does not read the message either.
  if (pauseMs != 0 && !ComSendStalled()) machine_delay_ms(pauseMs);
  Halt(0);
}

std::int32_t SecondsNow() { return SecondsOfDay(dos_get_time()); }

// The driver's look while a send is held (CTS, XOFF, a full line): the
// watchdogs of the wait under way, which would otherwise look only once
// the send is through.
void WatchWhileSending() {
  if (!inputState.idleWatched || inputState.inSendWatch) return;
  inputState.inSendWatch = true;
  if (MinutesLeft() < 1) EndTimeUp();
  IdleCheck();
  inputState.inSendWatch = false;
}

constexpr std::int32_t kSecondsPerMinute = 60;
constexpr std::int32_t kSecondsPerDay = 86400;

// With no multitasking host the door gives its idle time back itself: it
// sets the clock's alarm for the next second at which a watchdog of this
// wait can find something new (the idle period over, another minute used)
// and halts until then, or until an interrupt comes first (a key, a byte
// from the caller; a hang-up wakes it too). Between those seconds the
// passes of the wait would find what the last one found, so the watchdogs
// still act at the very second they did while the wait polled.
void HaltUntilSomethingIsDue() {
  const std::int32_t now = SecondsNow();
  const std::int32_t idleDue = kIdlePeriodSeconds + 1 - ElapsedSeconds(inputState.idleReference, now);
  const std::int32_t used = ElapsedSeconds(SecondsOfDay(timeState.doorStartTime), now);
  const std::int32_t minuteDue = kSecondsPerMinute - used % kSecondsPerMinute;
  std::int32_t ahead = idleDue < minuteDue ? idleDue : minuteDue;
  if (ahead < 1) ahead = 1;
  const std::int32_t at = (now + ahead) % kSecondsPerDay;
  bios_set_alarm(static_cast<std::uint8_t>(at / 3600), static_cast<std::uint8_t>(at / 60 % 60),
                 static_cast<std::uint8_t>(at % 60));
  // A key or a byte that came in while the watchdogs looked is not slept on.
  if (!DoorKeyPressed()) cpu_halt();
  bios_reset_alarm();
}

}  // namespace

void DoorNotice(const char* text) {
  DoorGotoXY(kMessageColumn, kMessageRow);
  DoorSetColor(kMessageFore, kMessageBack);
  DoorWriteLn("");
  DoorWriteLn(text);
}

// The caller cannot be assumed to see anything any more, so there is no
// point in giving them time to read it.
void EndCarrierLost() { WatchdogEnd(kCarrierLostMessage, 0); }
void EndIdle() { WatchdogEnd(kIdleMessage, kEndPauseMs); }
void EndTimeUp() { WatchdogEnd(kTimeUpMessage, kEndPauseMs); }

void IdleRestart() {
  inputState.idleReference = SecondsNow();
  inputState.idlePeriods = 0;
  inputState.idleWatched = true;
  ComSetSendWatch(WatchWhileSending);
}

[[gnu::hot]] void IdleCheck() {
  if (ElapsedSeconds(inputState.idleReference, SecondsNow()) <= kIdlePeriodSeconds) return;
  RefreshStatusLine();
  inputState.idleReference = SecondsNow();
  if (++inputState.idlePeriods == kIdlePeriodsToEnd) EndIdle();
}

void IdleStop() { inputState.idleWatched = false; }

bool LocalSideGone() { return !con_has_keyboard() || con_terminal_lost() || machine_hangup_signalled(); }

void WatchLine() {
  end_if_requested();
  if (!RemoteCall()) {
    if (LocalSideGone()) EndCarrierLost();
    return;
  }
  // The carrier first: reading it brings the line up to date, and the
  // bytes that came before the hang-up are all in the ring once it shows
  // as gone.
  if (!ComCarrier() && !ComCharReady()) EndCarrierLost();
}

std::uint8_t DoorReadKey() {
  for (;;) {
    IdleRestart();
    RefreshStatusLine();
    WatchLine();

    while (!kbd_key_pressed() && !(RemoteCall() && ComCharReady())) {
      // At every pass, not only when the wait begins: a caller who hangs up
      // must not hold the node until the idle limit.
      WatchLine();
      IdleCheck();
      if (MinutesLeft() < 1) EndTimeUp();
      if (MultitaskerPresent()) {
        ReleaseTimeSlice();
      } else {
        HaltUntilSomethingIsDue();
      }
    }

    // The sysop's key is taken before a byte the caller sent meanwhile.
    if (kbd_key_pressed()) {
      IdleStop();
      std::uint8_t key = SysopKey();
      if (key != 0) return key;
      // A function key was handled: the wait begins afresh, idle count and all.
      continue;
    }
    IdleStop();
    return ComReadChar();
  }
}

bool DoorKeyPressed() {
  if (kbd_key_pressed()) return true;
  return RemoteCall() && ComCharReady();
}

ShortString DoorReadLine(std::size_t maxLength) {
  ShortString line;
  KeySequence sequence = KeySequence::None;
  for (;;) {
    std::uint8_t ch = DoorReadKey();
    if (InKeySequence(sequence, ch)) continue;
    if (ch == ascii::kBs || ch == ascii::kDel) {
      // The erased character stays on screen; only the cursor steps back.
      // Most terminals send DEL for their Backspace key.
      if (!line.empty()) {
        line.PopBack();
        DoorWrite(ShortString(&ascii::kBs, 1));
      }
    } else if (ch == ascii::kCr) {
      DoorWriteLn("");
      return line;
    } else if (line.size() < maxLength) {
      line.Append(ch);
      DoorWrite(ShortString(&ch, 1));
    } else if (maxLength < ShortString::kCapacity) {
      // Past a shorter limit the bell answers instead of an echo, so the
      // caller sees only what is kept.
      DoorWrite(ShortString(&ascii::kBel, 1));
    } else {
      // A full line keeps its 255 characters; the extra one is still echoed.
      DoorWrite(ShortString(&ch, 1));
    }
  }
}
