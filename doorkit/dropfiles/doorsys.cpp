// DOOR.SYS, the drop file of GAP and of many others since.
#include "doorkit/core/door_info.h"
#include "doorkit/dropfiles/conventions.h"
#include "doorkit/dropfiles/formats.h"
#include "doorkit/kit_state.h"

namespace {
constexpr DropFileTexts kDoorSys = {
    "door.sys", "door.sys", "DOOR.SYS not found!", "DOOR.SYS!", kReadFailWithFilePrefix, "DOOR.SYS",
};
}  // namespace

void ReadDoorSys() {
  DropTextFile f;
  DropFileOpen(f, kDoorSys);
  DoorInfoRecord& d = DoorInfo;
  // "COM2:" gives 2; a line shorter than four characters gives 0 and so counts as local too.
  d.comPort = ReadPort(f);  // 1
  if (d.comPort != 0) {     // 2: COM0 is a local call
    d.baudRate = ReadNumber(f);
  } else {
    SkipLines(f, 1);
    d.baudRate = 0;
  }
  SkipLines(f, 1);                                // 3
  d.nodeNumber = ReadNumber16(f);                 // 4
  SkipLines(f, 5);                                // 5-9
  d.userName = ReadText(f);                       // 10
  d.userLocation = ReadText(f);                   // 11
  d.userPhone = ReadText(f);                      // 12
  SkipLines(f, 2);                                // 13-14
  d.securityLevel = ReadNumber16(f);              // 15
  SkipLines(f, 3);                                // 16-18
  // Already in minutes, so no division as in ReadChainTxt.
  d.minutesAllowed = ReadNumber16(f);             // 19
  d.ansiEnabled = ReadFlag(f, "GR");              // 20
  SkipLines(f, 15);                               // 21-35
  d.userAlias = ReadText(f);                      // 36
  SkipLines(f, 1);                                // 37
  // Set on an exact "Y" but not cleared otherwise, so a true value from before this call survives.
  if (ReadFlag(f, "Y")) d.errorCorrected = true;  // 38
  DropFileClose(f);
}
