// Chat's state: the split screen, its two cursors, and what it keeps to
// give the door's screen back.
#pragma once

#include <cstdint>

#include "platform/console/console.h"

// The halves of the split screen, as ChatScrollHalf takes them.
enum class ChatSide : std::uint8_t { Sysop, Caller };
// The rows at the bottom of a half that move to its top when it scrolls.
constexpr int kChatKeptRows = 4;

struct ChatState {
  bool chatActive = false;
  std::uint8_t chatScreen[kScreenBytes] = {};
  std::uint8_t chatRows[kChatKeptRows * kScreenColumns * 2] = {};

  // Where the door stood when chat began, for the way back.
  std::int16_t savedCol = 1;
  std::int16_t savedRow = 1;
  std::int16_t savedFore = 7;
  std::int16_t savedBack = 0;
  // Time of day in seconds: the line layout refreshes the status line a
  // minute after it.
  std::int32_t statusReference = 0;

  // The split screen's cursors, and whose colour and position both screens
  // hold now.
  std::int16_t sysopRow = 1;
  std::int16_t sysopCol = 1;
  std::int16_t callerRow = 12;
  std::int16_t callerCol = 1;
  ChatSide sideOnScreen = ChatSide::Sysop;

  // True while the split screen runs on a positive probe for a caller whose
  // drop file said no ANSI: ansiEnabled is switched on for chat's own output
  // and goes back off before the door's screen is repainted.
  bool ansiLent = false;
};
