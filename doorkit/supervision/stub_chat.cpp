// Placeholder definitions until the chat unit lands; delete this file then.
#include "doorkit/supervision/ansi_probe.h"
#include "doorkit/supervision/chat.h"

ChatState chatState;
void ChatMode() {}
ShortString ChatWrapWord(const ShortString&, std::uint8_t) { return {}; }
void ChatScrollHalf(int) {}
void ChatLineOut(std::uint8_t) {}
std::int16_t ComReadTimed(std::int16_t) { return -1; }
bool DetectAnsi() { return true; }
