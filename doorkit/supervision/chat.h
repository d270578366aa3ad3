// Chat between sysop and caller: the split screen and the line layout.
#pragma once

#include <cstdint>

#include "platform/console/console.h"
#include "doorkit/supervision/chat_state.h"
#include "platform/short_string.h"

void ChatMode();
// Whether chat is running (a second F10 inside it does nothing).
bool ChatActive();
ShortString ChatWrapWord(const ShortString& line, std::uint8_t ch);
void ChatScrollHalf(ChatSide side);
void ChatLineOut(std::uint8_t ch);
