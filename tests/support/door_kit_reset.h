// The door kit put back to its state at program start, on the scripted
// machine: what every test, and every fuzz input, starts from. Free of the
// test framework, so the fuzz targets use it too.
#pragma once

#include "platform/clock.h"

// Each run must start from the state the door has at program start: all
// runs share one process, so a module the test never touches would still
// hold what the previous test left in it. The clock is the test's manual
// one, at noon, which is also when the door counts itself started.
void ResetDoorKit(ManualClock& clock);

// The door window as start-up leaves it: rows 1-23, above the status line,
// in grey on black, cleared.
void OpenDoorWindow();

// Gives back what ResetDoorKit took over, so a later test that installs
// nothing runs on the real clock and a real end.
void ReleaseDoorKit();

// A local call from name at the sysop's (scripted) keyboard with an hour
// left, as start-up leaves it, for code that runs after start-up (a post,
// with its wait for the lock) without running start-up itself.
void StartLocalCall(const char* name);
