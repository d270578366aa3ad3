// The ASCII control characters that the door, its files and the terminals
// on both sides give a meaning to: one name each, for every layer.
#pragma once

#include <cstdint>

namespace ascii {
constexpr std::uint8_t kNul = 0x00;
constexpr std::uint8_t kBel = 0x07;
constexpr std::uint8_t kBs = 0x08;
constexpr std::uint8_t kHt = 0x09;
constexpr std::uint8_t kLf = 0x0A;
constexpr std::uint8_t kFf = 0x0C;  // form feed: a terminal without ANSI clears its screen
constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kXon = 0x11;    // DC1: the caller lets sending go on
constexpr std::uint8_t kXoff = 0x13;   // DC3: the caller holds sending
constexpr std::uint8_t kCtrlZ = 0x1A;  // SUB: the end of a DOS text
constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kDel = 0x7F;  // what most terminals send for their Backspace key

// A-Z and a-z only: names, keywords and DOS file names are compared so;
// the glyphs from 80h up have no case here.
constexpr std::uint8_t ToLower(std::uint8_t c) {
  return c >= 'A' && c <= 'Z' ? static_cast<std::uint8_t>(c + ('a' - 'A')) : c;
}
constexpr std::uint8_t ToUpper(std::uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - ('a' - 'A')) : c;
}
}  // namespace ascii
