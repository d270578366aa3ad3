// The UTF-8 layer, for a caller whose terminal decodes UTF-8 rather than
// code page 437. Out, each character byte goes as its UTF-8 form, from the
// one CP437 table; the controls a terminal acts on (BEL, BS, HT, LF, FF,
// CR, ESC) and escape sequences pass as they are. In, each UTF-8 character
// becomes its CP437 byte; characters the code page lacks and malformed
// bytes are dropped.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/line/line_layer.h"

class Utf8Line final : public LineLayer {
 public:
  Utf8Line() : LineLayer(kMaxExpansion, 0) {}

  void Wrap(LineBackend* below);
  // Finds out whether the caller's terminal decodes UTF-8: a two-byte
  // character between two cursor-position requests moves the cursor by one
  // column on a UTF-8 terminal and by two on a CP437 one. No answer within
  // 500 ms is a terminal without ANSI, taken as CP437. What the probe wrote
  // is wiped; the replies are taken out; keys typed meanwhile are kept.
  // Waits on the installed clock.
  void Probe();
  // Whether the layer recodes (false after a probe that found CP437: the
  // bytes then pass as they are).
  bool Active() const { return active_; }

 private:
  // A character byte becomes up to three bytes.
  static constexpr std::size_t kMaxExpansion = 3;
  static constexpr std::size_t kHeldSize = 64;

  enum class OutState : std::uint8_t { Text, Escape, Csi };

  void Encode(const std::uint8_t* bytes, std::size_t n) override;
  std::size_t Decode(std::uint8_t* bytes, std::size_t n, std::uint8_t* out, std::size_t room) override;
  std::size_t TakeHeld(std::uint8_t* out, std::size_t max) override;
  // A character completes with at most one byte made of it, so out needs
  // room for one more byte whenever this is called.
  void DecodeByte(std::uint8_t c, std::uint8_t* out, std::size_t& made);

  struct Encoded {
    std::uint8_t len;
    std::uint8_t bytes[3];
  };
  Encoded table_[256] = {};
  bool active_ = true;
  // Out: where the door's bytes stand in an escape sequence.
  OutState out_state_ = OutState::Text;
  // In: the character being put together.
  char32_t code_ = 0;
  std::uint8_t needed_ = 0;  // continuation bytes still to come
  std::uint8_t low_ = 0x80;  // the range the next continuation byte must be in
  std::uint8_t high_ = 0xBF;
  // Bytes the caller sent during the probe, for the door.
  std::uint8_t held_[kHeldSize] = {};
  std::size_t held_len_ = 0;
  std::size_t held_head_ = 0;
};
