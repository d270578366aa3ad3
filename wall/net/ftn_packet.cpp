/*
 * Serialises one packet into the caller's buffer, value by value in layout order. Begin writes the
 * header, Add appends one message and Finish the end word; each checks its input and reserves its
 * whole size through Room before it writes a byte. The begun_ and finished_ flags hold the order
 * of calls, and once ok_ is false no later call writes.
 */
#include "wall/net/ftn_packet.h"

#include <initializer_list>

namespace {

bool HasNul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

// A header string fits with its NUL.
bool FitsField(std::string_view s, std::size_t max) { return s.size() < max && !HasNul(s); }

}  // namespace

bool FtnPacketWriter::Room(std::size_t n) {
  // size_ never passes the buffer's end, so the subtraction cannot wrap. Word, Bytes and the
  // direct stores check nothing themselves and rely on the room asked for here.
  if (!ok_ || buffer_.size() - size_ < n) {
    Fail();
    return false;
  }
  return true;
}

void FtnPacketWriter::Word(std::uint16_t v) {
  buffer_[size_++] = static_cast<std::uint8_t>(v & 0xFF);
  buffer_[size_++] = static_cast<std::uint8_t>(v >> 8);
}

void FtnPacketWriter::Bytes(std::string_view s) {
  for (char c : s) buffer_[size_++] = static_cast<std::uint8_t>(c);
}

bool FtnPacketWriter::Begin(const FtnPacketHeader& h) {
  using namespace ftn_pkt;
  // Fail only clears ok_; Room, called next, then returns false before anything is written.
  if (begun_ || h.password.size() > kPasswordSize || HasNul(h.password) || !FtnValidDateTime(h.created)) Fail();
  if (!Room(kHeaderSize)) return false;
  begun_ = true;
  const bool auxNet = h.orig.point != 0 && h.pointForm == FtnPointForm::kAuxNet;
  const auto word = [](int v) { return static_cast<std::uint16_t>(v); };
  Word(h.orig.node);
  Word(h.dest.node);
  Word(word(h.created.year));
  Word(word(h.created.month - 1));
  Word(word(h.created.day));
  Word(word(h.created.hour));
  Word(word(h.created.minute));
  Word(word(h.created.second));
  Word(0);  // baud
  Word(kType2);
  // Point 7 of net 5020 in the kAuxNet form gets 0xFFFF here and 5020 in the auxNet word; in the
  // kRealNet form, 5020 here and 0 there.
  Word(auxNet ? kPointNet : h.orig.net);
  Word(h.dest.net);
  buffer_[size_++] = static_cast<std::uint8_t>(h.productCode & 0xFF);
  buffer_[size_++] = h.revisionMajor;
  Bytes(h.password);
  for (std::size_t i = h.password.size(); i < kPasswordSize; ++i) buffer_[size_++] = 0;
  Word(h.orig.zone);
  Word(h.dest.zone);
  Word(auxNet ? h.orig.net : 0);
  // The copy of the capability word with its bytes the other way round is
  // what tells a 2+ packet from a plain one whose bytes here are noise.
  Word(static_cast<std::uint16_t>(kCapType2Plus << 8));
  buffer_[size_++] = static_cast<std::uint8_t>(h.productCode >> 8);
  buffer_[size_++] = h.revisionMinor;
  Word(kCapType2Plus);
  Word(h.orig.zone);
  Word(h.dest.zone);
  Word(h.orig.point);
  Word(h.dest.point);
  for (int i = 0; i < 4; ++i) buffer_[size_++] = 0;  // product data
  return true;
}

bool FtnPacketWriter::Add(const FtnMessageHeader& m, std::string_view text) {
  using namespace ftn_pkt;
  char date[kFtnDateTimeSize];
  if (!begun_ || finished_ || !FitsField(m.toName, kNameMax) || !FitsField(m.fromName, kNameMax) ||
      !FitsField(m.subject, kSubjectMax) || HasNul(text) || !FtnFormatDateTime(m.written, date)) {
    Fail();
  }
  // The 4 is the strings' NULs: names of 3 and 3 bytes, a subject of 2 and a text of 10 need 34 +
  // 18 + 4 = 56 bytes.
  if (!Room(kMsgFixedSize + m.toName.size() + m.fromName.size() + m.subject.size() + text.size() + 4)) return false;
  Word(kType2);
  Word(m.origNode);
  Word(m.destNode);
  Word(m.origNet);
  Word(m.destNet);
  // An attribute of 0x0181 goes out as 0x0001.
  Word(static_cast<std::uint16_t>(m.attribute & kAttrPackedMask));
  Word(m.cost);
  for (char c : date) buffer_[size_++] = static_cast<std::uint8_t>(c);
  for (std::string_view s : {m.toName, m.fromName, m.subject, text}) {
    Bytes(s);
    buffer_[size_++] = 0;
  }
  return true;
}

bool FtnPacketWriter::Finish() {
  if (!begun_ || finished_) Fail();
  if (!Room(2)) return false;
  Word(ftn_pkt::kEndOfPacket);
  finished_ = true;
  return true;
}
