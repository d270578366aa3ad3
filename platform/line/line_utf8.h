// The UTF-8 layer. Out, for a caller whose terminal decodes UTF-8 rather
// than code page 437, each character byte goes as its UTF-8 form, from the
// one CP437 table; the controls a terminal acts on (BEL, BS, HT, LF, FF,
// CR, ESC) and escape sequences pass as they are. For any other caller the
// door's bytes pass unchanged.
//
// In, on every line: each UTF-8 character a caller types becomes its CP437
// byte (or is dropped where the code page lacks it), whatever the output,
// since a BBS in between may recode only one direction and a CP437
// terminal practically never sends a valid multi-byte sequence. Other
// bytes are malformed UTF-8: dropped for a UTF-8 terminal, and for a
// CP437 one the code page's own characters, as typed. An unfinished
// sequence waits a moment for the rest of it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/line/line_layer.h"

class Utf8Line final : public LineLayer {
 public:
  Utf8Line() : LineLayer(kMaxExpansion, 0, queue_) {}

  // output_utf8 false: the door's bytes pass as they are.
  void Wrap(LineBackend* below, bool output_utf8 = true);
  // Finds out whether the caller's terminal decodes UTF-8: a two-byte
  // character between two cursor-position requests moves the cursor by one
  // column on a UTF-8 terminal and by two on a CP437 one. No answer within
  // 500 ms is a terminal without ANSI, taken as CP437. What the probe wrote
  // is wiped; the replies are taken out; keys typed meanwhile are kept.
  // Waits on the installed clock.
  void Probe();
  // Whether the layer recodes what is sent (false after a probe that found
  // CP437, or when wrapped without: the bytes then pass as they are).
  bool Active() const { return active_; }
  std::int64_t HeldUntil() const override;

 private:
  // A character byte becomes up to three bytes.
  static constexpr std::size_t kMaxExpansion = 3;
  static constexpr std::size_t kHeldSize = 64;
  // The rest of a character comes in the same write as its first byte;
  // one that has not come after this long was no character.
  static constexpr std::int64_t kPartialWaitMicros = 20'000;

  enum class OutState : std::uint8_t { Text, Escape, Csi };

  void Encode(const std::uint8_t* bytes, std::size_t n) override;
  [[gnu::hot]] bool PassesOutput() const override { return !active_; }
  std::size_t Decode(std::uint8_t* bytes, std::size_t n, std::uint8_t* out, std::size_t room) override;
  std::size_t TakeHeld(std::uint8_t* out, std::size_t max) override;
  std::size_t HeldInput() const override { return partial_len_; }
  // At most the bytes of an unfinished character and this one come out of
  // it, so out needs room for partial_len_ + 1 more bytes.
  void DecodeByte(std::uint8_t c, std::uint8_t* out, std::size_t& made);
  // The bytes of an unfinished character, as typed (a CP437 terminal's).
  void GiveBackPartial(std::uint8_t* out, std::size_t& made);

  struct Encoded {
    std::uint8_t len;
    std::uint8_t bytes[3];
  };
  Encoded table_[256] = {};
  bool active_ = true;
  // Out: where the door's bytes stand in an escape sequence.
  OutState out_state_ = OutState::Text;
  // In: the character being put together, and its bytes so far.
  char32_t code_ = 0;
  std::uint8_t needed_ = 0;  // continuation bytes still to come
  std::uint8_t partial_[4] = {};
  std::uint8_t partial_len_ = 0;
  std::int64_t partial_since_ = 0;
  std::uint8_t low_ = 0x80;  // the range the next continuation byte must be in
  std::uint8_t high_ = 0xBF;
  // Bytes the caller sent during the probe, for the door.
  std::uint8_t held_[kHeldSize] = {};
  std::size_t held_len_ = 0;
  std::size_t held_head_ = 0;
  LineOutQueue queue_;  // last: see LineLayer::out_
};
