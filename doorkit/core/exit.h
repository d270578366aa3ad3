// The door's end handler: the sign-off to both sides while the caller can
// still see it, the serial driver removed, the status rows cleared.
#pragma once

void DoorExitProc();
