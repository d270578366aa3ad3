// The eight drop-file readers. Each fills the caller and line fields of
// DoorInfo from the file in dropFilePath and returns, or reports its failure
// on the local console and ends the program with exit code 0.
#pragma once

#include <cstdint>

#include "doorkit/dropfiles/door32_state.h"
#include "platform/short_string.h"

bool FileExists(const ShortString& path);

void ReadDoorSys();      // GAP: DOOR.SYS
void ReadDorinfoDef();   // RBBS: DORINFO1.DEF
void ReadCallinfoBbs();  // WC: CALLINFO.BBS
void ReadSfdoorsDat();   // SF: SFDOORS.DAT
void ReadPcboardSys();   // PCB: PCBOARD.SYS and USERS
void ReadChainTxt();     // WWIV: CHAIN.TXT
void ReadTribbsSys();    // TRIBBS: TRIBBS.SYS
void ReadDoor32Sys();    // DOOR32: DOOR32.SYS

// Blanks (code 32 only) off both ends, in place.
void TrimSpaces(ShortString& text);
