// Placeholder definitions until the output unit lands; delete this file then.
#include "doorkit/output/ansi_color.h"
#include "doorkit/output/local_ansi.h"
#include "doorkit/output/output.h"
#include "doorkit/output/video.h"
#include "doorkit/supervision/status_line.h"
#include "doorkit/supervision/time.h"

LocalAnsiState localAnsi;
VideoState video;
StatusState statusState;
TimeState timeState;
void DoorWrite(const ShortString&) {}
void DoorWriteLn(const ShortString&) {}
void DoorSetColor(std::int16_t, std::int16_t) {}
void DoorGotoXY(std::int16_t, std::int16_t) {}
void DoorClearScreen() {}
// With the background below this reads as attribute 07h, whatever was set before, since the colour
// setters here do nothing.
std::int16_t CurrentForeground() { return 7; }
std::int16_t CurrentBackground() { return 0; }
void LocalSetColor(std::int16_t, std::int16_t) {}
ShortString AnsiColorCode(std::uint16_t) { return {}; }
void LocalAnsiWrite(const ShortString&) {}
void LocalAnsiChar(std::uint8_t) {}
bool IsDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }
// Consumes nothing: "12" stays in the text and reads as 0.
std::uint16_t TakeNumber(ShortString&) { return 0; }
void SaveScreenRegion(std::int16_t, std::int16_t, std::int16_t, std::int16_t, std::uint8_t*) {}
void RestoreScreenRegion(std::int16_t, std::int16_t, std::int16_t, std::int16_t, const std::uint8_t*) {}
void HideCursor() {}
void RestoreCursor() {}
std::int16_t MinutesUsed() { return 0; }
std::int16_t MinutesLeft() { return 60; }
// Counts from midnight: 01:02:03 gives 3600 + 120 + 3 = 3723.
std::int32_t SecondsOfDay(const TimeOfDay& t) { return t.hour * 3600 + t.minute * 60 + t.second; }
// A reading n below r is taken to lie past midnight, so a day's 86400 seconds are added: r =
// 86390, n = 10 gives 20. Equal readings give 0, so a full day can't be told from none.
std::int32_t ElapsedSeconds(std::int32_t r, std::int32_t n) { return n >= r ? n - r : n + 86400 - r; }
void DrawStatusLine(bool) {}
