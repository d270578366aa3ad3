// CHAIN.TXT, the drop file of WWIV: the alias before the name, the time
// left in seconds.
#include "doorkit/core/door_info.h"
#include "doorkit/dropfiles/conventions.h"
#include "doorkit/dropfiles/formats.h"
#include "doorkit/kit_state.h"

namespace {
constexpr DropFileTexts kChainTxt = {
    "CHAIN.TXT", "CHAIN.TXT", "CHAIN.TXT not found!", "CHAIN.TXT!", kReadingFromFilePrefix, "CHAIN.TXT!",
};
}  // namespace

// Fields are taken strictly in file order, so a skip count that is off by one puts the later
// fields on the wrong lines. Location, phone, node number and errorCorrected are not set here and
// keep the values they had.
void ReadChainTxt() {
  DropTextFile f;
  DropFileOpen(f, kChainTxt);
  DoorInfoRecord& d = DoorInfo;
  SkipLines(f, 1);                                                                  // 1
  d.userAlias = ReadText(f);                                                        // 2
  d.userName = ReadText(f);                                                         // 3
  SkipLines(f, 7);                                                                  // 4-10
  d.securityLevel = ReadNumber16(f);                                                // 11
  SkipLines(f, 2);                                                                  // 12-13
  d.ansiEnabled = ReadFlag(f, "1");                                                 // 14
  SkipLines(f, 1);                                                                  // 15
  // Divided as a 32-bit number before narrowing: 36000 seconds gives 600 minutes, whereas
  // ReadNumber16 would first have turned 36000 into -29536.
  d.minutesAllowed = static_cast<std::int16_t>(ReadNumber(f) / kSecondsPerMinute);  // 16
  SkipLines(f, 3);                                                                  // 17-19
  d.baudRate = ReadNumber(f);                                                       // 20
  // The port is a bare number; ReadPort would give 0 for a one-digit line.
  d.comPort = ReadNumber16(f);                                                      // 21
  DropFileClose(f);
}
