// Every wait for input, with the idle, time and carrier watchdogs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "doorkit/supervision/input_state.h"
#include "platform/short_string.h"

std::uint8_t DoorReadKey();
bool DoorKeyPressed();
// One line with echo, ended by CR. BS and DEL erase; the escape sequences
// of cursor and function keys, and a lone ESC, are dropped unseen. A line
// takes at most maxLength characters: below the full 255 a key past it
// rings the bell instead of its echo.
ShortString DoorReadLine(std::size_t maxLength = ShortString::kCapacity);

// The look at the line that every pass of a wait makes: an end asked for
// from outside is carried out, and on a remote call a carrier that is gone
// ends the call with the carrier message (a byte the caller sent before
// hanging up is still waiting to be read wins: it is taken first). On a
// local call the sysop's terminal is the line: its hang-up ends the call
// the same way.
void WatchLine();
// On a local call: nobody is at the local side, the only side there is
// (no terminal, or it hung up).
bool LocalSideGone();

// The idle watchdog of the wait under way: periods of more than 60 s with
// no key, counted from the wait's start or its latest key; the third ends
// the door. IdleRestart starts the count (at a wait's start, after a key),
// IdleCheck is each pass's look, and IdleStop says no wait is watching.
// While a watched wait is held up sending (a line that takes nothing), the
// driver keeps looking, so the idle end and the time limit come on time.
void IdleRestart();
void IdleCheck();
void IdleStop();

// A line for the caller where the watchdogs write theirs: at the door
// window's last row, in yellow, on both sides.
void DoorNotice(const char* text);

// The watchdog ends: message at row 23 in yellow, pause, exit code 0.
[[noreturn]] void EndCarrierLost();
[[noreturn]] void EndIdle();
[[noreturn]] void EndTimeUp();
