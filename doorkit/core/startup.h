// Start-up: command line, configuration file, local logon or drop file,
// serial driver, start time, door window and status line.
#pragma once

#include "platform/short_string.h"
#include "doorkit/core/startup_state.h"

void DoorInit();
void ReadConfig();
// firstName from userName: the part in front of its first blank.
void SetFirstName();
// Whether this call is the sysop's local logon (/L), no drop file read.
bool IsLocalLogon();
