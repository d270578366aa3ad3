// Placeholder definitions until the input, sysop-key and chat units land.
#include "doorkit/multitask/multitask.h"
#include "doorkit/supervision/ansi_probe.h"
#include "doorkit/supervision/chat.h"
#include "doorkit/supervision/input.h"
#include "doorkit/supervision/sysop_keys.h"

MultitaskState multitask;
SysopKeyState sysopKeyState;
ChatState chatState;
std::int16_t DetectMultitasker() { return 0; }
void ReleaseTimeSlice() {}
std::uint8_t DoorReadKey() { return 0; }
bool DoorKeyPressed() { return false; }
ShortString DoorReadLine() { return {}; }
std::uint8_t SysopKey() { return 0; }
void DosShell() {}
void RepaintSavedScreen(const std::uint8_t*) {}
void ChatMode() {}
ShortString ChatWrapWord(const ShortString&, std::uint8_t) { return {}; }
void ChatScrollHalf(int) {}
void ChatLineOut(std::uint8_t) {}
std::int16_t ComReadTimed(std::int16_t) { return -1; }
bool DetectAnsi() { return true; }
