// The door kit's state, all of it: one struct a module, gathered in one
// owner so that a reset (a test's, a fuzz input's) is one assignment and no
// module can be left out of it. Each module keeps its own name for its part.
#pragma once

// Only the state headers: a module sees another's calls only where it
// includes that module.
#include "doorkit/core/door_info.h"
#include "doorkit/core/startup_state.h"
#include "doorkit/dropfiles/door32_state.h"
#include "doorkit/multitask/multitask_state.h"
#include "doorkit/output/local_ansi_state.h"
#include "doorkit/output/video_state.h"
#include "doorkit/serial/com_state.h"
#include "doorkit/supervision/chat_state.h"
#include "doorkit/supervision/input_state.h"
#include "doorkit/supervision/status_state.h"
#include "doorkit/supervision/sysop_keys_state.h"
#include "doorkit/supervision/time_state.h"

struct DoorKitState {
  DoorInfoRecord info;
  StartupState startup;
  Door32Record door32;
  ComState com;
  LocalAnsiState localAnsi;
  VideoState video;
  TimeState time;
  StatusState status;
  InputState input;
  MultitaskState multitask;
  // Last, the two that hold screens (the shell's and chat's): a door whose
  // sysop never opens them leaves their pages untouched.
  SysopKeyState sysopKeys;
  ChatState chat;
};
extern DoorKitState doorKit;

inline constexpr DoorInfoRecord& DoorInfo = doorKit.info;
inline constexpr StartupState& startupState = doorKit.startup;
inline constexpr Door32Record& door32Info = doorKit.door32;
inline constexpr ComState& comState = doorKit.com;
inline constexpr LocalAnsiState& localAnsi = doorKit.localAnsi;
inline constexpr VideoState& video = doorKit.video;
inline constexpr TimeState& timeState = doorKit.time;
inline constexpr StatusState& statusState = doorKit.status;
inline constexpr SysopKeyState& sysopKeyState = doorKit.sysopKeys;
inline constexpr ChatState& chatState = doorKit.chat;
inline constexpr InputState& inputState = doorKit.input;
inline constexpr MultitaskState& multitask = doorKit.multitask;
