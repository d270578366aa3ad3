#include "platform/line/line_utf8.h"

#include <poll.h>

#include <cstring>

#include "platform/ascii.h"
#include "platform/clock.h"
#include "platform/cp437.h"

namespace {

constexpr std::int64_t kProbeWaitMicros = 500'000;

// The controls a terminal acts on keep their bytes; the other low bytes
// are the pictures the PC draws for them.
bool kept_control(std::uint8_t c) {
  return c == ascii::kNul || c == ascii::kBel || c == ascii::kBs || c == ascii::kHt || c == ascii::kLf ||
         c == ascii::kFf || c == ascii::kCr || c == ascii::kEsc || c == ascii::kDel;
}

std::uint8_t encode_utf8(char32_t u, std::uint8_t* out) {
  if (u < 0x80) {
    out[0] = static_cast<std::uint8_t>(u);
    return 1;
  }
  if (u < 0x800) {
    out[0] = static_cast<std::uint8_t>(0xC0 | (u >> 6));
    out[1] = static_cast<std::uint8_t>(0x80 | (u & 0x3F));
    return 2;
  }
  out[0] = static_cast<std::uint8_t>(0xE0 | (u >> 12));
  out[1] = static_cast<std::uint8_t>(0x80 | ((u >> 6) & 0x3F));
  out[2] = static_cast<std::uint8_t>(0x80 | (u & 0x3F));
  return 3;
}

// One digit more of a report's number; false for any other byte, or when
// the number is already past any screen's size.
bool add_digit(int& value, std::uint8_t c) {
  if (c < '0' || c > '9' || value >= 1000) return false;
  value = value * 10 + (c - '0');
  return true;
}

// Reads a cursor position report, ESC "[" row ";" column "R", out of what
// the terminal sends; other bytes are handed back as they are.
struct ReportReader {
  enum class State { Idle, Escape, Row, Column } state = State::Idle;
  int row = 0;
  int column = 0;
  std::uint8_t pending[16] = {};  // the bytes of a report begun, in case it is none
  std::size_t pending_len = 0;

  // Returns the column of a report this byte completes, else 0; bytes that
  // turn out to be no report go to keep.
  template <typename Keep>
  int Feed(std::uint8_t c, Keep&& keep) {
    if (pending_len < sizeof pending) pending[pending_len++] = c;
    switch (state) {
      case State::Idle:
        if (c == ascii::kEsc) {
          state = State::Escape;
          return 0;
        }
        break;
      case State::Escape:
        if (c == '[') {
          state = State::Row;
          row = column = 0;
          return 0;
        }
        break;
      case State::Row:
        if (add_digit(row, c)) return 0;
        if (c == ';') {
          state = State::Column;
          return 0;
        }
        break;
      case State::Column:
        if (add_digit(column, c)) return 0;
        if (c == 'R' && column > 0) {
          state = State::Idle;
          pending_len = 0;
          return column;
        }
        break;
    }
    for (std::size_t i = 0; i < pending_len; ++i) keep(pending[i]);
    pending_len = 0;
    state = State::Idle;
    return 0;
  }
};

}  // namespace

void Utf8Line::Wrap(LineBackend* below, bool output_utf8) {
  SetBelow(below);
  ClearOut();
  for (int b = 0; b < 256; ++b) {
    Encoded& e = table_[b];
    if (kept_control(static_cast<std::uint8_t>(b))) {
      e.len = 1;
      e.bytes[0] = static_cast<std::uint8_t>(b);
    } else {
      e.len = encode_utf8(cp437_to_unicode(static_cast<std::uint8_t>(b)), e.bytes);
    }
  }
  active_ = output_utf8;
  out_state_ = OutState::Text;
  needed_ = 0;
  partial_len_ = 0;
  held_len_ = held_head_ = 0;
}

void Utf8Line::Probe() {
  LineBackend& below = *Below();
  // U+00E9: one column on a UTF-8 terminal, two (C3h A9h) on a CP437 one.
  static constexpr std::uint8_t kAsk[] = {ascii::kEsc, '[', '6', 'n', 0xC3, 0xA9, ascii::kEsc, '[', '6', 'n'};
  Out().Put(kAsk, sizeof kAsk);
  Clock& clock = clock_get();
  std::int64_t deadline = clock.NowMicros() + kProbeWaitMicros;
  ReportReader reader;
  int columns[2] = {0, 0};
  int reports = 0;
  auto keep = [this](std::uint8_t c) {
    if (held_len_ < kHeldSize) held_[held_len_++] = c;
  };
  while (reports < 2) {
    Out().Flush(below);
    std::uint8_t raw[64];
    std::size_t n = below.Receive(raw, sizeof raw);
    for (std::size_t i = 0; i < n; ++i) {
      int column = reader.Feed(raw[i], keep);
      if (column > 0 && reports < 2) columns[reports++] = column;
    }
    if (n > 0) continue;
    std::int64_t now = clock.NowMicros();
    if (now >= deadline || !below.Carrier()) break;
    pollfd fds[2];
    int nfds = 0;
    if (below.ReadFd() >= 0) fds[nfds++] = pollfd{below.ReadFd(), POLLIN, 0};
    if (!Out().Empty() && below.WriteFd() >= 0) fds[nfds++] = pollfd{below.WriteFd(), POLLOUT, 0};
    clock.Block(deadline, fds, nfds);
  }
  // A report begun but not finished is the caller's typing after all.
  for (std::size_t i = 0; i < reader.pending_len; ++i) keep(reader.pending[i]);
  active_ = reports == 2 && columns[1] - columns[0] == 1;
  if (reports == 2) {
    // Back over what the probe wrote, blank it, and back again.
    int width = active_ ? 1 : 2;
    for (int pass = 0; pass < 3; ++pass) {
      for (int i = 0; i < width; ++i) Out().Put(pass == 1 ? ' ' : '\b');
    }
  } else {
    // A terminal without ANSI shows the requests as text too.
    static constexpr std::uint8_t kWipe[] = "\r            \r";
    Out().Put(kWipe, sizeof kWipe - 1);
  }
  Out().Flush(below);
}

void Utf8Line::Encode(const std::uint8_t* bytes, std::size_t n) {
  LineOutQueue& q = Out();
  if (!active_) {
    q.Put(bytes, n);
    return;
  }
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t c = bytes[i];
    switch (out_state_) {
      case OutState::Text: {
        if (c == ascii::kEsc) out_state_ = OutState::Escape;
        // The queue has room for kMaxExpansion bytes a byte taken; the
        // three are copied whole where they fit, whatever the length.
        const Encoded& e = table_[c];
        if (q.Room() >= sizeof e.bytes) {
          std::uint8_t* to = q.bytes + q.len;
          to[0] = e.bytes[0];
          to[1] = e.bytes[1];
          to[2] = e.bytes[2];
          q.len += e.len;
        } else {
          q.Put(e.bytes, e.len);
        }
        continue;
      }
      case OutState::Escape:
        q.Put(c);
        if (c == '[') {
          out_state_ = OutState::Csi;
        } else if (c < 0x20 || c > 0x2F) {
          out_state_ = OutState::Text;
        }
        continue;
      case OutState::Csi:
        if (c >= 0x20 && c <= 0x3F) {
          q.Put(c);
          continue;
        }
        out_state_ = OutState::Text;
        if (c >= 0x40 && c <= 0x7E) {
          q.Put(c);
          continue;
        }
        // Anything else ends the sequence and is text again.
        --i;
        continue;
    }
  }
}

void Utf8Line::GiveBackPartial(std::uint8_t* out, std::size_t& made) {
  for (std::uint8_t i = 0; i < partial_len_; ++i) out[made++] = partial_[i];
  partial_len_ = 0;
  needed_ = 0;
}

void Utf8Line::DecodeByte(std::uint8_t c, std::uint8_t* out, std::size_t& made) {
  if (needed_ > 0) {
    if (c >= low_ && c <= high_) {
      partial_[partial_len_++] = c;
      code_ = code_ << 6 | (c & 0x3F);
      low_ = 0x80;
      high_ = 0xBF;
      if (--needed_ > 0) return;
      partial_len_ = 0;
      int b = unicode_to_cp437(code_);
      // A picture of a control must not act as one (U+25D8 is the BS byte).
      if (b >= 0 && !kept_control(static_cast<std::uint8_t>(b))) out[made++] = static_cast<std::uint8_t>(b);
      return;
    }
    // The character broke off: a UTF-8 terminal's bytes are dropped, a
    // CP437 terminal's were its own characters; this one starts anew.
    if (active_) {
      needed_ = 0;
      partial_len_ = 0;
    } else {
      GiveBackPartial(out, made);
    }
  }
  low_ = 0x80;
  high_ = 0xBF;
  if (c < 0x80) {
    out[made++] = c;
    return;
  }
  if (c >= 0xC2 && c <= 0xDF) {
    needed_ = 1;
    code_ = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    needed_ = 2;
    code_ = c & 0x0F;
    // No overlong forms and no surrogates.
    if (c == 0xE0) low_ = 0xA0;
    if (c == 0xED) high_ = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    needed_ = 3;
    code_ = c & 0x07;
    if (c == 0xF0) low_ = 0x90;
    if (c == 0xF4) high_ = 0x8F;
  } else {
    // 80h-C1h and F5h-FFh start nothing: malformed for a UTF-8 terminal,
    // a character for a CP437 one.
    if (!active_) out[made++] = c;
    return;
  }
  partial_[0] = c;
  partial_len_ = 1;
  if (!active_) partial_since_ = clock_get().NowMicros();
}

std::size_t Utf8Line::Decode(std::uint8_t* bytes, std::size_t n, std::uint8_t* out, std::size_t room) {
  // At most as many bytes come out as went in, counting those held back
  // from before, which LineLayer::Receive leaves room for.
  std::size_t made = 0;
  std::size_t i = 0;
  for (; i < n && made + partial_len_ + 1 <= room; ++i) DecodeByte(bytes[i], out, made);
  CountLost(n - i);
  return made;
}

[[gnu::hot]] std::size_t Utf8Line::TakeHeld(std::uint8_t* out, std::size_t max) {
  std::size_t made = 0;
  while (held_head_ < held_len_ && made + partial_len_ + 1 <= max) DecodeByte(held_[held_head_++], out, made);
  if (held_head_ == held_len_) held_head_ = held_len_ = 0;
  // A first byte whose rest never came was a CP437 terminal's character.
  if (!active_ && needed_ > 0 && made + partial_len_ <= max &&
      clock_get().NowMicros() >= partial_since_ + kPartialWaitMicros) {
    GiveBackPartial(out, made);
  }
  return made;
}

[[gnu::hot]] std::int64_t Utf8Line::HeldUntil() const {
  if (!active_ && needed_ > 0) return partial_since_ + kPartialWaitMicros;
  return LineLayer::HeldUntil();
}
