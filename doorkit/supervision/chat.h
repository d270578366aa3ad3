// Chat between sysop and caller: the split screen and the line layout.
#pragma once

#include <cstdint>

#include "platform/short_string.h"

void ChatMode();
ShortString ChatWrapWord(const ShortString& line, std::uint8_t ch);
void ChatScrollHalf(int side);
void ChatLineOut(std::uint8_t ch);

struct ChatState {
  bool chatActive = false;
  std::uint8_t chatScreen[4000] = {};
  std::uint8_t chatRows[640] = {};
};
extern ChatState chatState;
