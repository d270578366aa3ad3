#include "platform/line/line_layer.h"

#include <cstring>

[[gnu::hot]] void LineOutQueue::Put(const std::uint8_t* data, std::size_t n) {
  if (n > kSize - len) {
    lost += n - (kSize - len);
    n = kSize - len;
  }
  std::memcpy(bytes + len, data, n);
  len += n;
}

[[gnu::hot]] bool LineOutQueue::Flush(LineBackend& below) {
  while (head < len) {
    std::size_t taken = below.Send(bytes + head, len - head);
    if (taken == 0) break;
    head += taken;
  }
  if (head == len) {
    head = len = 0;
    return true;
  }
  if (head > 0) {
    std::memmove(bytes, bytes + head, len - head);
    len -= head;
    head = 0;
  }
  return false;
}

[[gnu::hot]] std::size_t LineLayer::Receive(std::uint8_t* out, std::size_t max) {
  // Replies and the rest of a send go out whenever the line is looked at,
  // so they never wait for the door's next byte.
  out_.Flush(*below_);
  std::size_t got = TakeSpill(out, max);
  got += TakeHeld(out + got, max - got);
  out += got;
  max -= got;
  // Room kept in the queue beyond the replies' bound: a reply is made whole
  // even when the byte that completes its request is the last one read.
  constexpr std::size_t kReplySlack = 16;
  std::uint8_t raw[kReadSize];
  while (max > 0 && spill_len_ == 0) {
    std::size_t want = max < sizeof raw ? max : sizeof raw;
    if (reply_expansion_ > 0) {
      std::size_t room = out_.Room() > kReplySlack ? out_.Room() - kReplySlack : 0;
      if (want > room / reply_expansion_) want = room / reply_expansion_;
    }
    if (want == 0) break;
    std::size_t n = below_->Receive(raw, want);
    if (n == 0) break;
    std::size_t made;
    if (n + HeldInput() <= max) {
      made = Decode(raw, n, out, max);
    } else {
      // What was held back comes out with these bytes and may not fit:
      // the rest waits in the spill for the next call. Reading on even
      // then is what keeps a line read a byte at a time moving.
      std::uint8_t decoded[kReadSize + kMaxHeldInput];
      std::size_t all = Decode(raw, n, decoded, sizeof decoded);
      made = all < max ? all : max;
      std::memcpy(out, decoded, made);
      std::memcpy(spill_, decoded + made, all - made);
      spill_len_ = all - made;
    }
    out += made;
    max -= made;
    got += made;
    if (n < want) break;
  }
  out_.Flush(*below_);
  return got;
}

std::size_t LineLayer::TakeSpill(std::uint8_t* out, std::size_t max) {
  std::size_t take = spill_len_ < max ? spill_len_ : max;
  std::memcpy(out, spill_, take);
  std::memmove(spill_, spill_ + take, spill_len_ - take);
  spill_len_ -= take;
  return take;
}

[[gnu::hot]] std::size_t LineLayer::Send(const std::uint8_t* bytes, std::size_t n) {
  if (!out_.Flush(*below_)) return 0;
  if (PassesOutput()) return below_->Send(bytes, n);
  std::size_t take = out_.Room() / max_expansion_;
  if (take > n) take = n;
  Encode(bytes, take);
  out_.Flush(*below_);
  return take;
}

void LineLayer::Release() {
  if (below_ == nullptr) return;
  out_.Flush(*below_);
  below_->Release();
}
