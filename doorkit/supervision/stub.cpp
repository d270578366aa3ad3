// Placeholder definitions until the input and sysop-key units land; delete this file then.
#include "doorkit/multitask/multitask.h"
#include "doorkit/supervision/input.h"
#include "doorkit/supervision/sysop_keys.h"

MultitaskState multitask;
SysopKeyState sysopKeyState;
std::int16_t DetectMultitasker() { return 0; }
void ReleaseTimeSlice() {}
std::uint8_t DoorReadKey() { return 0; }
bool DoorKeyPressed() { return false; }
ShortString DoorReadLine() { return {}; }
std::uint8_t SysopKey() { return 0; }
void DosShell() {}
void RepaintSavedScreen(const std::uint8_t*) {}
