// The Type-2+ packet (FTS-0001 with the FSC-0048 and FSC-0039 extension):
// a 58-byte header, packed messages, and the end word 00 00. Every number
// in it is little-endian. This file holds the layout both sides share and
// the writer, which fills a caller's fixed buffer and never allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "wall/net/ftn_address.h"
#include "wall/net/ftn_time.h"

// ---- Layout -----------------------------------------------------------------------

namespace ftn_pkt {
constexpr std::size_t kHeaderSize = 58;
constexpr std::size_t kOrigNode = 0x00;
constexpr std::size_t kDestNode = 0x02;
constexpr std::size_t kYear = 0x04;
constexpr std::size_t kMonth = 0x06;  // 0-11: January is 0
constexpr std::size_t kDay = 0x08;
constexpr std::size_t kHour = 0x0A;
constexpr std::size_t kMinute = 0x0C;
constexpr std::size_t kSecond = 0x0E;
constexpr std::size_t kBaud = 0x10;  // obsolete, 0
constexpr std::size_t kPacketType = 0x12;
constexpr std::size_t kOrigNet = 0x14;
constexpr std::size_t kDestNet = 0x16;
constexpr std::size_t kProductLow = 0x18;
constexpr std::size_t kRevisionMajor = 0x19;
constexpr std::size_t kPassword = 0x1A;  // 8 bytes, NUL-padded, no NUL when 8 long
constexpr std::size_t kPasswordSize = 8;
constexpr std::size_t kQOrigZone = 0x22;  // the zones again where plain type-2 readers look
constexpr std::size_t kQDestZone = 0x24;
constexpr std::size_t kAuxNet = 0x26;    // a point's real net when origNet is 0xFFFF (FSC-0048)
constexpr std::size_t kCapValid = 0x28;  // the capability word byte-swapped
constexpr std::size_t kProductHigh = 0x2A;
constexpr std::size_t kRevisionMinor = 0x2B;
constexpr std::size_t kCapWord = 0x2C;
constexpr std::size_t kOrigZone = 0x2E;
constexpr std::size_t kDestZone = 0x30;
constexpr std::size_t kOrigPoint = 0x32;
constexpr std::size_t kDestPoint = 0x34;
constexpr std::size_t kProductData = 0x36;  // 4 bytes

constexpr std::uint16_t kType2 = 2;
constexpr std::uint16_t kCapType2Plus = 0x0001;  // capability bit 0: "I can do type 2+"
constexpr std::uint16_t kPointNet = 0xFFFF;      // FSC-0048's net of a point

// The packed message: 14 bytes of numbers, the 20-byte DateTime, then four
// NUL-terminated strings.
constexpr std::size_t kMsgType = 0x00;
constexpr std::size_t kMsgOrigNode = 0x02;
constexpr std::size_t kMsgDestNode = 0x04;
constexpr std::size_t kMsgOrigNet = 0x06;
constexpr std::size_t kMsgDestNet = 0x08;
constexpr std::size_t kMsgAttribute = 0x0A;
constexpr std::size_t kMsgCost = 0x0C;
constexpr std::size_t kMsgDateTime = 0x0E;
constexpr std::size_t kMsgFixedSize = 0x22;
// Longest strings with their NUL.
constexpr std::size_t kNameMax = 36;
constexpr std::size_t kSubjectMax = 72;

constexpr std::uint16_t kEndOfPacket = 0;

// The attribute bits a packer keeps (FTS-0001): Private, Crash,
// FileAttach, bit 10 (unused), ReturnReceiptReq, IsReturnReceipt,
// AuditReq. The others only mean something in a message base.
constexpr std::uint16_t kAttrPrivate = 0x0001;
constexpr std::uint16_t kAttrCrash = 0x0002;
constexpr std::uint16_t kAttrFileAttach = 0x0010;
constexpr std::uint16_t kAttrPackedMask = 0x7413;
}  // namespace ftn_pkt

// Tavrel Wall has no FTSC product code of its own; 0xFE (high byte 0) is
// the code FTSC's list leaves to programs without one, and what crashwrite
// writes too.
constexpr std::uint16_t kFtnProductCode = 0x00FE;

// Where a point's packet puts its real net.
enum class FtnPointForm {
  // FSC-0039 (and FTS-0001's reading): origNet is the boss's net, auxNet 0,
  // the point only at 0x32. The default: crashmail 1.7 takes a point's
  // packet in either form as its link's, with its password ("pw"), and
  // crashwrite writes this one; a reader blind to 2+ sees the boss rather
  // than a net that does not exist.
  kRealNet,
  // FSC-0048: origNet 0xFFFF and the real net in auxNet, so a reader blind
  // to 2+ sees an unknown net rather than the boss itself.
  kAuxNet,
};

struct FtnPacketHeader {
  FtnAddress orig;  // the sender; a point's boss is orig.Boss()
  FtnAddress dest;
  FtnDateTime created;        // the writer's local time
  std::string_view password;  // at most 8 bytes, no NUL
  FtnPointForm pointForm = FtnPointForm::kRealNet;
  std::uint16_t productCode = kFtnProductCode;
  std::uint8_t revisionMajor = 1;
  std::uint8_t revisionMinor = 0;
};

// The header of one packed message. Its addresses are 2D: zones and points
// travel in the packet header and, for netmail, in ^AINTL/^AFMPT/^ATOPT.
struct FtnMessageHeader {
  std::uint16_t origNode = 0;
  std::uint16_t destNode = 0;
  std::uint16_t origNet = 0;
  std::uint16_t destNet = 0;
  std::uint16_t attribute = 0;
  std::uint16_t cost = 0;
  FtnDateTime written;  // the writer's local time
  std::string_view toName;
  std::string_view fromName;
  std::string_view subject;
};

// Builds one packet front to back in a caller's buffer: Begin, any number
// of Add, Finish. A call that cannot be done (a field out of its bounds, a
// NUL in a text, no room left) returns false, and the writer stays failed,
// so that a packet is whole or not made at all.
class FtnPacketWriter {
 public:
  explicit FtnPacketWriter(std::span<std::uint8_t> buffer) : buffer_(buffer) {}

  bool Begin(const FtnPacketHeader& header);
  // text: the message's lines, each ended by CR, and no NUL.
  bool Add(const FtnMessageHeader& message, std::string_view text);
  bool Finish();

  bool ok() const { return ok_; }
  // The packet so far (all of it after Finish).
  std::span<const std::uint8_t> bytes() const { return buffer_.first(size_); }

 private:
  bool Room(std::size_t n);
  void Word(std::uint16_t v);
  void Bytes(std::string_view s);
  void Fail() { ok_ = false; }

  std::span<std::uint8_t> buffer_;
  std::size_t size_ = 0;
  bool ok_ = true;
  bool begun_ = false;
  bool finished_ = false;
};
