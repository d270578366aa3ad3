/*
 * Derives remote or local afresh from the shared record.
 */
#include "doorkit/core/door_info.h"

#include "doorkit/kit_state.h"

// Ignores lockedBaud: 38400 locked with baudRate 0 is still local.
[[gnu::hot]] bool RemoteCall() { return DoorInfo.baudRate != 0; }
