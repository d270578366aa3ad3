// CALLINFO.BBS, the drop file of Wildcat!: the rate as a small code and the
// connection type as a phrase.
#include "doorkit/core/door_info.h"
#include "doorkit/dropfiles/conventions.h"
#include "doorkit/dropfiles/formats.h"
#include "doorkit/kit_state.h"

namespace {
constexpr DropFileTexts kCallinfoBbs = {
    "callinfo.bbs", "callinfo.bbs", "CALLINFO.BBS not found!", "CALLINFO.BBS!", kReadingFromFilePrefix, "CALLINFO.BBS!",
};

// Codes 0-5 of line 2; any other code leaves the rate as it was.
constexpr std::int32_t kRateOfCode[] = {2400, 300, 1200, 9600, 19200, 0};

void SetRateFromCode(std::int32_t code) {
  if (code >= 0 && code < static_cast<std::int32_t>(sizeof kRateOfCode / sizeof kRateOfCode[0]))
    DoorInfo.baudRate = kRateOfCode[code];
}
}  // namespace

void ReadCallinfoBbs() {
  DropTextFile f;
  DropFileOpen(f, kCallinfoBbs);
  DoorInfoRecord& d = DoorInfo;
  d.userName = ReadText(f);  // 1
  d.userAlias = d.userName;
  SetRateFromCode(NumberOrZero(ReadText(f)));                      // 2: never a read failure
  d.userLocation = ReadText(f);                                    // 3
  d.securityLevel = ReadNumber16(f);                               // 4
  d.minutesAllowed = ReadNumber16(f);                              // 5
  d.ansiEnabled = ReadFlag(f, "COLOR");                            // 6
  SkipLines(f, 10);                                                // 7-16
  d.userPhone = ReadText(f);                                       // 17
  SkipLines(f, 11);                                                // 18-28
  d.comPort = ReadPort(f);                                         // 29
  SkipLines(f, 3);                                                 // 30-32
  if (!ReadFlag(f, "Normal Connection")) d.errorCorrected = true;  // 33
  SkipLines(f, 1);                                                 // 34
  d.nodeNumber = ReadNumber16(f);                                  // 35
  DropFileClose(f);
}
