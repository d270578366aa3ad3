/*
 * Frames a packet's header and messages out of a byte source that may deliver them in pieces of
 * any size. The unread bytes are window_[begin_, end_); Ensure refills them from the source, and
 * Word and FindNul work at offsets from begin_, so they still hold after the window has been
 * shifted. ReadHeader comes first, then Next until it returns something other than kMessage. Stop
 * records that final result and, unless it is kEnd, where the damage lies.
 */
#include "wall/net/ftn_packet_reader.h"

#include <cstring>

namespace {

// The longest message the reader frames: header, the three names with
// their NULs, and the text's NUL.
constexpr std::size_t kMessageOverhead = ftn_pkt::kMsgFixedSize + 2 * ftn_pkt::kNameMax + ftn_pkt::kSubjectMax + 1;

}  // namespace

std::size_t FtnMemorySource::Read(std::uint8_t* out, std::size_t max) {
  std::size_t n = bytes_.size() - at_;
  if (n > max) n = max;
  // chunk_ is at least 1, so a read with room in out returns 0 only when the bytes are used up.
  if (n > chunk_) n = chunk_;
  if (n > 0) std::memcpy(out, bytes_.data() + at_, n);
  at_ += n;
  return n;
}

FtnPacketReader::FtnPacketReader(FtnByteSource& source, std::span<std::uint8_t> window)
    : source_(source), window_(window) {
  // The overhead is 34 + 2 * 36 + 72 + 1 = 179 bytes, so a 512-byte window takes texts of up to
  // 333 bytes, while a 64 KiB one is capped at kFtnMaxText. A smaller window leaves textLimit_ at
  // 0, which ReadHeader reports.
  if (window_.size() >= kFtnReaderMinWindow) {
    textLimit_ = window_.size() - kMessageOverhead;
    if (textLimit_ > kFtnMaxText) textLimit_ = kFtnMaxText;
  }
}

// Makes at least n unread bytes available, looping because a source may return fewer than asked. n
// must not exceed the window's size: the longest message Next accepts is textLimit_ + 179 bytes,
// which fits by the way textLimit_ is set. Any call may move the bytes, so pointers into the
// window must be taken again afterwards.
bool FtnPacketReader::Ensure(std::size_t n) {
  while (end_ - begin_ < n) {
    if (sourceEnded_) return false;
    if (begin_ + n > window_.size() || end_ == window_.size()) {
      // Keep what is unread at the front; the views handed out before are
      // no longer promised by now.
      std::memmove(window_.data(), window_.data() + begin_, end_ - begin_);
      // windowOffset_ + begin_ is the packet offset of the first unread byte, and the move leaves
      // that sum unchanged.
      windowOffset_ += begin_;
      end_ -= begin_;
      begin_ = 0;
    }
    const std::size_t got = source_.Read(window_.data() + end_, window_.size() - end_);
    // A count larger than the space offered is treated as the end too, so end_ cannot leave the
    // window.
    if (got == 0 || got > window_.size() - end_) {
      sourceEnded_ = true;
    } else {
      end_ += got;
    }
  }
  return true;
}

std::uint16_t FtnPacketReader::Word(std::size_t at) const {
  const std::uint8_t* p = window_.data() + begin_ + at;
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

FtnNext FtnPacketReader::Stop(FtnNext result, std::uint64_t offset) {
  state_ = State::kDone;
  final_ = result;
  if (result != FtnNext::kEnd) {
    damaged_ = true;
    damageOffset_ = offset;
  }
  return result;
}

FtnHeaderResult FtnPacketReader::ReadHeader(FtnPacketInfo& info) {
  using namespace ftn_pkt;
  if (textLimit_ == 0) {
    state_ = State::kDone;
    return FtnHeaderResult::kWindowTooSmall;
  }
  if (state_ != State::kHeader) return FtnHeaderResult::kShort;
  if (!Ensure(kHeaderSize)) {
    Stop(FtnNext::kTruncated, kHeaderSize);
    return FtnHeaderResult::kShort;
  }
  if (Word(kPacketType) != kType2) {
    Stop(FtnNext::kMalformed, kPacketType);
    return FtnHeaderResult::kNotType2;
  }
  // Filled locally, so that info changes only when the result is kOk.
  FtnPacketInfo h;
  h.orig.node = Word(kOrigNode);
  h.dest.node = Word(kDestNode);
  h.orig.net = Word(kOrigNet);
  h.dest.net = Word(kDestNet);
  h.created = {Word(kYear), Word(kMonth) + 1, Word(kDay), Word(kHour), Word(kMinute), Word(kSecond)};
  h.createdValid = FtnValidDateTime(h.created);
  const std::uint8_t* p = window_.data() + begin_;
  while (h.passwordLength < kPasswordSize && p[kPassword + h.passwordLength] != 0) {
    h.passwordBytes[h.passwordLength] = static_cast<char>(p[kPassword + h.passwordLength]);
    ++h.passwordLength;
  }
  h.productCode = static_cast<std::uint16_t>(p[kProductLow] | (p[kProductHigh] << 8));
  h.revisionMajor = p[kRevisionMajor];
  h.revisionMinor = p[kRevisionMinor];
  const std::uint16_t qOrigZone = Word(kQOrigZone);
  const std::uint16_t qDestZone = Word(kQDestZone);
  const std::uint16_t capWord = Word(kCapWord);
  const std::uint16_t capValid = Word(kCapValid);
  // A capability word of 0x0001 needs 0x0100 in the copy. Two zero words also match each other,
  // hence the separate test of bit 0.
  const auto swapped = static_cast<std::uint16_t>((capValid >> 8) | (capValid << 8));
  h.type2Plus = swapped == capWord && (capWord & kCapType2Plus) != 0;
  if (h.type2Plus) {
    h.orig.zone = Word(kOrigZone) != 0 ? Word(kOrigZone) : qOrigZone;
    h.dest.zone = Word(kDestZone) != 0 ? Word(kDestZone) : qDestZone;
    h.orig.point = Word(kOrigPoint);
    h.dest.point = Word(kDestPoint);
    if (h.orig.point != 0 && h.orig.net == kPointNet) {
      h.orig.net = Word(kAuxNet);
      h.auxNetPoint = true;
    }
  } else {
    h.orig.zone = qOrigZone;
    h.dest.zone = qDestZone;
  }
  begin_ += kHeaderSize;
  state_ = State::kMessages;
  info = h;
  return FtnHeaderResult::kOk;
}

// Drops bytes as it goes instead of collecting them, so it gets past a string longer than the
// whole window.
bool FtnPacketReader::SkipNuls(std::size_t count) {
  while (count > 0) {
    if (begin_ == end_ && !Ensure(1)) return false;
    const void* hit = std::memchr(window_.data() + begin_, 0, end_ - begin_);
    if (hit == nullptr) {
      begin_ = end_;
    } else {
      begin_ = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - window_.data()) + 1;
      --count;
    }
  }
  return true;
}

// Looks for the NUL that ends a string starting at pos (from the message's
// start) within [pos, bound). kTooLong leaves the bytes looked at read, so
// that a skip goes on from there.
FtnPacketReader::Scan FtnPacketReader::FindNul(std::size_t pos, std::size_t bound, std::size_t& nul) {
  std::size_t scanned = pos;
  for (;;) {
    // Capped at bound, so that a NUL lying further on is not taken for this string's. With a bound
    // of 36 bytes, a name of 35 and its NUL passes and one of 36 is too long.
    const std::size_t held = end_ - begin_ < bound ? end_ - begin_ : bound;
    const void* hit = std::memchr(window_.data() + begin_ + scanned, 0, held - scanned);
    if (hit != nullptr) {
      nul = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - window_.data()) - begin_;
      return Scan::kFound;
    }
    // The next round searches only the bytes that arrive after these.
    scanned = held;
    if (held == bound) {
      begin_ += scanned;
      return Scan::kTooLong;
    }
    if (!Ensure(held + 1)) return Scan::kCut;
  }
}

FtnNext FtnPacketReader::Next(FtnMessage& m) {
  using namespace ftn_pkt;
  if (state_ == State::kHeader) return Stop(FtnNext::kMalformed, 0);
  if (state_ == State::kDone) return final_;
  // The last message is consumed only now: its views point into the window, and an earlier release
  // would let a refill overwrite them.
  begin_ += pending_;
  pending_ = 0;

  const std::size_t limits[4] = {kNameMax, kNameMax, kSubjectMax, textLimit_ + 1};
  for (;;) {
    const std::uint64_t start = windowOffset_ + begin_;
    // Only two bytes are asked for at first, because the end word may be the last thing in the
    // packet; asking for a full message header would report a good end as cut.
    if (!Ensure(2)) return Stop(FtnNext::kTruncated, start);
    const std::uint16_t type = Word(kMsgType);
    if (type == kEndOfPacket) return Stop(FtnNext::kEnd, start);
    if (type != kType2) return Stop(FtnNext::kMalformed, start);
    if (!Ensure(kMsgFixedSize)) return Stop(FtnNext::kTruncated, start);

    // Offsets from the message's start: the window may move under it while
    // more bytes come in, the message's place in it stays the same.
    std::size_t from[4] = {};
    std::size_t length[4] = {};
    std::size_t pos = kMsgFixedSize;
    int field = 0;
    Scan scan = Scan::kFound;
    while (field < 4) {
      std::size_t nul = 0;
      scan = FindNul(pos, pos + limits[field], nul);
      if (scan != Scan::kFound) break;
      from[field] = pos;
      length[field] = nul - pos;
      pos = nul + 1;
      ++field;
    }
    if (scan == Scan::kCut) return Stop(FtnNext::kTruncated, start);
    // With fromName too long, field is 1 and three NULs are skipped: its own, the subject's and
    // the text's. begin_ then stands at the next message, so pending_ stays 0.
    if (scan == Scan::kTooLong) {
      // The strings are NUL-ended whatever their length, so the message's
      // end can still be found: the NUL of the field that ran over, and
      // one for each field after it.
      if (!SkipNuls(static_cast<std::size_t>(4 - field))) return Stop(FtnNext::kTruncated, start);
      ++oversizeSkipped_;
      continue;
    }

    // Taken only after the last FindNul, since its refills may have moved the message.
    const auto* base = reinterpret_cast<const char*>(window_.data() + begin_);
    m.origNode = Word(kMsgOrigNode);
    m.destNode = Word(kMsgDestNode);
    m.origNet = Word(kMsgOrigNet);
    m.destNet = Word(kMsgDestNet);
    m.attribute = Word(kMsgAttribute);
    m.cost = Word(kMsgCost);
    std::string_view date(base + kMsgDateTime, kFtnDateTimeSize);
    date = date.substr(0, date.find('\0'));
    m.dateTime = date;
    m.writtenValid = FtnParseDateTime(date, m.written);
    // FtnParseDateTime leaves its output alone on failure, so a reused m would otherwise keep the
    // previous message's time. A bad date does not cost the message.
    if (!m.writtenValid) m.written = {};
    m.toName = std::string_view(base + from[0], length[0]);
    m.fromName = std::string_view(base + from[1], length[1]);
    m.subject = std::string_view(base + from[2], length[2]);
    m.text = std::string_view(base + from[3], length[3]);
    m.offset = start;
    pending_ = pos;
    ++messagesRead_;
    return FtnNext::kMessage;
  }
}
