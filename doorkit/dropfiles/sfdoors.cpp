// SFDOORS.DAT, the drop file of Spitfire: port and rate as plain numbers,
// yes and no as TRUE and FALSE.
#include "doorkit/core/door_info.h"
#include "doorkit/dropfiles/conventions.h"
#include "doorkit/dropfiles/formats.h"
#include "doorkit/kit_state.h"

namespace {
constexpr DropFileTexts kSfdoorsDat = {
    "sfdoors.dat", "sfdoors.dat", "SFDOORS.DAT not found!", "SFDOORS.DAT!", kReadingFromFilePrefix, "SFDOORS.DAT!",
};
}  // namespace

// The skips stand for lines the door does not use and keep the line numbers at the right in step
// with the file. Location and phone are not filled here and keep their earlier values.
void ReadSfdoorsDat() {
  DropTextFile f;
  DropFileOpen(f, kSfdoorsDat);
  DoorInfoRecord& d = DoorInfo;
  SkipLines(f, 1);           // 1
  d.userName = ReadText(f);  // 2
  // No alias is read from this file, so the name serves as both.
  d.userAlias = d.userName;
  SkipLines(f, 2);                                   // 3-4
  d.baudRate = ReadNumber(f);                        // 5
  d.comPort = ReadNumber16(f);                       // 6
  d.minutesAllowed = ReadNumber16(f);                // 7
  SkipLines(f, 2);                                   // 8-9
  // Only "TRUE" in capitals counts; "True" or a trailing blank gives false.
  d.ansiEnabled = ReadFlag(f, "TRUE");               // 10
  d.securityLevel = ReadNumber16(f);                 // 11
  SkipLines(f, 9);                                   // 12-20
  // Another answer leaves errorCorrected as it was rather than clearing it.
  if (ReadFlag(f, "TRUE")) d.errorCorrected = true;  // 21
  SkipLines(f, 2);                                   // 22-23
  d.nodeNumber = ReadNumber16(f);                    // 24
  DropFileClose(f);
}
