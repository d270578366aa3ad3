// What the sysop's keys send on an xterm-256color terminal.
#pragma once

#include <string_view>

namespace keys {

inline constexpr std::string_view kEnter = "\r";
inline constexpr std::string_view kBackspace = "\x7f";
inline constexpr std::string_view kEscape = "\x1b";
inline constexpr std::string_view kF6 = "\x1b[17~";
inline constexpr std::string_view kF7 = "\x1b[18~";
inline constexpr std::string_view kF9 = "\x1b[20~";
inline constexpr std::string_view kF10 = "\x1b[21~";
// Normal and application cursor-key mode.
inline constexpr std::string_view kHome = "\x1b[H";
inline constexpr std::string_view kHomeApp = "\x1bOH";
inline constexpr std::string_view kAltD =
    "\x1b"
    "d";

}  // namespace keys
