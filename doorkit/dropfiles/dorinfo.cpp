// DORINFO1.DEF, the drop file of RBBS-PC: the caller's name comes in two
// lines that are joined with one blank.
#include "doorkit/core/door_info.h"
#include "doorkit/dropfiles/conventions.h"
#include "doorkit/dropfiles/formats.h"
#include "doorkit/kit_state.h"

namespace {
constexpr DropFileTexts kDorinfoDef = {
    "dorinfo1.def", "dorinfo1.def", "DORINFO1.DEF not found!", "DORINFO1.DEF!", kReadingFromFilePrefix, "DORINFO1.DEF",
};
}  // namespace

void ReadDorinfoDef() {
  DropTextFile f;
  DropFileOpen(f, kDorinfoDef);
  DoorInfoRecord& d = DoorInfo;
  SkipLines(f, 3);                  // 1-3
  d.comPort = ReadPort(f);          // 4
  d.baudRate = ReadNumber(f);       // 5: "2400 BAUD,N,8,1"
  SkipLines(f, 1);                  // 6
  ShortString first = ReadText(f);  // 7
  ShortString last = ReadText(f);   // 8
  d.userName = first.Append(' ').Append(last);
  d.userAlias = d.userName;
  d.userLocation = ReadText(f);        // 9
  d.ansiEnabled = ReadFlag(f, "1");    // 10
  d.securityLevel = ReadNumber16(f);   // 11
  d.minutesAllowed = ReadNumber16(f);  // 12
  DropFileClose(f);
}
