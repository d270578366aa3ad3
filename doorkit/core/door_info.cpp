/*
 * Tells remote calls from local ones by DoorInfo's current rate.
 */
#include "doorkit/core/door_info.h"

#include "doorkit/kit_state.h"

// False until baudRate is filled in; even a negative rate counts as remote.
bool RemoteCall() { return DoorInfo.baudRate != 0; }
