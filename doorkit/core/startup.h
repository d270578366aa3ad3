// Start-up: command line, configuration file, local logon or drop file,
// serial driver, start time, door window and status line.
#pragma once

#include "platform/short_string.h"
#include "doorkit/core/startup_state.h"

void DoorInit();
void ReadConfig();
// firstName from userName: the part in front of its first blank.
void SetFirstName();
// a-z to A-Z; every other byte unchanged.
ShortString UpperCase(const ShortString& text);
// The drop file could not be read, so the caller's line is not known from
// it: a line the sysop named anyway gets one line of text, so that the
// caller does not wait on a blank screen for the BBS to come back.
void TellTheCallerTheDoorCannotStart();
