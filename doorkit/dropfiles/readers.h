// The eight drop-file readers. Each fills the caller and line fields of
// DoorInfo from the file in dropFilePath and returns, or reports its failure
// on the local console and ends the program with exit code 0.
#pragma once

#include <cstdint>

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

// What DOOR32.SYS says beyond the caller record, for the sysop to inspect.
struct Door32Record {
  std::int32_t commType = 0;  // 0 local, 1 serial, 2 telnet or socket
  std::int32_t handle = 0;    // the descriptor of the caller, -1 standard streams
  ShortString software;       // the BBS's name and version
};
extern Door32Record door32Info;

// Blanks (code 32 only) off both ends, in place.
void TrimSpaces(ShortString& text);
