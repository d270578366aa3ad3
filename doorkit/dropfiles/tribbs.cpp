// TRIBBS.SYS, the drop file of TriBBS: yes and no as Y and N, the alias on
// a line of its own near the end.
#include "doorkit/core/door_info.h"
#include "doorkit/dropfiles/conventions.h"
#include "doorkit/dropfiles/formats.h"
#include "doorkit/kit_state.h"

namespace {
constexpr DropFileTexts kTribbsSys = {
    "tribbs.sys", "TRIBBS.SYS", "TRIBBS.SYS not found!", "TRIBBS.SYS!", kReadingFromFilePrefix, "TRIBBS.SYS!",
};
}  // namespace

void ReadTribbsSys() {
  DropTextFile f;
  DropFileOpen(f, kTribbsSys);
  DoorInfoRecord& d = DoorInfo;
  SkipLines(f, 1);                                // 1
  d.userName = ReadText(f);                       // 2
  SkipLines(f, 1);                                // 3
  d.securityLevel = ReadNumber16(f);              // 4
  SkipLines(f, 1);                                // 5
  d.ansiEnabled = ReadFlag(f, "Y");               // 6
  d.minutesAllowed = ReadNumber16(f);             // 7
  SkipLines(f, 3);                                // 8-10
  d.nodeNumber = ReadNumber16(f);                 // 11
  d.comPort = ReadNumber16(f);                    // 12
  d.baudRate = ReadNumber(f);                     // 13
  SkipLines(f, 2);                                // 14-15
  if (ReadFlag(f, "Y")) d.errorCorrected = true;  // 16
  SkipLines(f, 2);                                // 17-18
  d.userAlias = ReadText(f);                      // 19
  DropFileClose(f);
}
