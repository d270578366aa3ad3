// Reading a Type-2(+) packet from any byte source through a fixed window:
// the header, then one packed message at a time, every string bounded.
// Nothing is allocated; a message's texts are views into the window, valid
// until the next call. The reader takes a message only once it has seen the
// NUL that ends its text, so a cut packet yields its whole messages and
// never a piece of one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "wall/net/ftn_address.h"
#include "wall/net/ftn_packet.h"
#include "wall/net/ftn_time.h"

// Where the packet's bytes come from (a file, a test's buffer). Read gives
// up to max bytes and returns how many; 0 is the end of the data, and a
// source that fails says so the same way (the reader then reports the
// packet cut where the bytes stopped).
class FtnByteSource {
 public:
  virtual std::size_t Read(std::uint8_t* out, std::size_t max) = 0;

 protected:
  ~FtnByteSource() = default;
};

// Bytes already in memory, handed out at most chunk at a time (a test's way
// to split a packet at any point).
class FtnMemorySource final : public FtnByteSource {
 public:
  explicit FtnMemorySource(std::span<const std::uint8_t> bytes, std::size_t chunk = SIZE_MAX)
      : bytes_(bytes), chunk_(chunk == 0 ? 1 : chunk) {}
  explicit FtnMemorySource(std::string_view bytes, std::size_t chunk = SIZE_MAX)
      : FtnMemorySource(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), chunk) {}
  std::size_t Read(std::uint8_t* out, std::size_t max) override;

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t chunk_;
  std::size_t at_ = 0;
};

// The longest message text the reader takes, without its NUL. A one-liner
// is a few hundred bytes; 32 KiB leaves room for any echomail with long
// SEEN-BY lines, and a longer text (a binary pasted into the echo) is
// skipped and counted rather than cut.
constexpr std::size_t kFtnMaxText = 32 * 1024;
// A window that holds the longest message the reader takes.
constexpr std::size_t kFtnReaderWindow = 64 * 1024;
// Below this a window cannot hold a message header with its strings.
constexpr std::size_t kFtnReaderMinWindow = 512;

struct FtnPacketInfo {
  // Zone from 0x2E/0x30 in a 2+ packet (from 0x22/0x24 when those are 0),
  // else from 0x22/0x24 (0 when absent: the reader's own zone applies).
  // Points only from a 2+ packet; a point's net from auxNet when it wrote
  // FSC-0048's 0xFFFF.
  FtnAddress orig;
  FtnAddress dest;
  bool type2Plus = false;
  bool auxNetPoint = false;  // the sender used FSC-0048's 0xFFFF net
  FtnDateTime created;       // month 1-12; as written, checked below
  bool createdValid = false;
  std::array<char, ftn_pkt::kPasswordSize> passwordBytes{};
  std::uint8_t passwordLength = 0;
  std::uint16_t productCode = 0;
  std::uint8_t revisionMajor = 0;
  std::uint8_t revisionMinor = 0;

  std::string_view Password() const { return std::string_view(passwordBytes.data(), passwordLength); }
};

struct FtnMessage {
  std::uint16_t origNode = 0;
  std::uint16_t destNode = 0;
  std::uint16_t origNet = 0;
  std::uint16_t destNet = 0;
  std::uint16_t attribute = 0;
  std::uint16_t cost = 0;
  std::string_view dateTime;  // the 20-byte field up to its first NUL
  FtnDateTime written;        // dateTime parsed, when writtenValid
  bool writtenValid = false;
  std::string_view toName;    // at most 35 bytes
  std::string_view fromName;  // at most 35 bytes
  std::string_view subject;   // at most 71 bytes
  std::string_view text;      // at most textLimit() bytes, no NUL
  std::uint64_t offset = 0;   // where the message starts in the packet
};

enum class FtnHeaderResult {
  kOk,
  kShort,           // fewer than 58 bytes
  kNotType2,        // the packet type word is not 2
  kWindowTooSmall,  // the window is below kFtnReaderMinWindow
};

enum class FtnNext {
  kMessage,    // message holds the next whole message
  kEnd,        // the end word 00 00: every message was read
  kTruncated,  // the bytes stopped inside a message or before the end word
  kMalformed,  // a message type other than 2: what follows cannot be framed
};

class FtnPacketReader {
 public:
  FtnPacketReader(FtnByteSource& source, std::span<std::uint8_t> window);

  FtnHeaderResult ReadHeader(FtnPacketInfo& info);
  // After kEnd, kTruncated or kMalformed every further call returns the
  // same. A message whose strings outrun their bounds is passed over and
  // counted in oversizeSkipped().
  FtnNext Next(FtnMessage& message);

  std::size_t textLimit() const { return textLimit_; }
  std::size_t messagesRead() const { return messagesRead_; }
  std::size_t oversizeSkipped() const { return oversizeSkipped_; }
  // The packet did not end with its end word after whole messages.
  bool damaged() const { return damaged_; }
  // Where the damage starts: the first byte of the message that was cut or
  // could not be framed (the header's size when the header itself was short).
  std::uint64_t damageOffset() const { return damageOffset_; }

 private:
  enum class State { kHeader, kMessages, kDone };
  enum class Scan { kFound, kTooLong, kCut };

  bool Ensure(std::size_t n);
  std::uint16_t Word(std::size_t at) const;
  FtnNext Stop(FtnNext result, std::uint64_t offset);
  Scan FindNul(std::size_t pos, std::size_t bound, std::size_t& nul);
  bool SkipNuls(std::size_t count);

  FtnByteSource& source_;
  std::span<std::uint8_t> window_;
  std::size_t textLimit_ = 0;
  std::uint64_t windowOffset_ = 0;  // the packet offset of window_[0]
  std::size_t begin_ = 0;           // the first unread byte
  std::size_t end_ = 0;             // one past the last byte held
  std::size_t pending_ = 0;         // the size of the message last handed out
  bool sourceEnded_ = false;
  State state_ = State::kHeader;
  FtnNext final_ = FtnNext::kMalformed;
  std::size_t messagesRead_ = 0;
  std::size_t oversizeSkipped_ = 0;
  bool damaged_ = false;
  std::uint64_t damageOffset_ = 0;
};
