// The door kit's state, all of it: one struct a module, gathered in one
// owner so that a reset (a test's, a fuzz input's) is one assignment and no
// module can be left out of it. Each module keeps its own name for its part.
#pragma once

#include "doorkit/core/door_info.h"
#include "doorkit/core/startup.h"
#include "doorkit/multitask/multitask.h"
#include "doorkit/output/local_ansi.h"
#include "doorkit/output/video.h"
#include "doorkit/serial/com.h"
#include "doorkit/supervision/chat.h"
#include "doorkit/supervision/input.h"
#include "doorkit/supervision/status_line.h"
#include "doorkit/supervision/sysop_keys.h"
#include "doorkit/supervision/time.h"

struct DoorKitState {
  DoorInfoRecord info;
  StartupState startup;
  ComState com;
  LocalAnsiState localAnsi;
  VideoState video;
  TimeState time;
  StatusState status;
  SysopKeyState sysopKeys;
  ChatState chat;
  InputState input;
  MultitaskState multitask;
};
extern DoorKitState doorKit;

inline constexpr DoorInfoRecord& DoorInfo = doorKit.info;
inline constexpr StartupState& startupState = doorKit.startup;
inline constexpr ComState& comState = doorKit.com;
inline constexpr LocalAnsiState& localAnsi = doorKit.localAnsi;
inline constexpr VideoState& video = doorKit.video;
inline constexpr TimeState& timeState = doorKit.time;
inline constexpr StatusState& statusState = doorKit.status;
inline constexpr SysopKeyState& sysopKeyState = doorKit.sysopKeys;
inline constexpr ChatState& chatState = doorKit.chat;
inline constexpr InputState& inputState = doorKit.input;
inline constexpr MultitaskState& multitask = doorKit.multitask;
