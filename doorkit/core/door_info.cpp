#include "doorkit/core/door_info.h"

DoorInfoRecord DoorInfo;
