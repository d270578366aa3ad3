/*
 * Defines the one object that the header's per-module state names refer into.
 */
#include "doorkit/kit_state.h"

DoorKitState doorKit;
