// What the FTN tests share: addresses from text, hex dumps, packets read
// whole into plain values that outlive the reader's window.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "wall/net/ftn_address.h"
#include "wall/net/ftn_packet_reader.h"

namespace ftn_test {

inline FtnAddress Address(std::string_view text) {
  FtnAddress a;
  EXPECT_TRUE(FtnParseAddress(text, a)) << text;
  return a;
}

inline std::string FromHex(std::string_view hex) {
  std::string out;
  auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<char>(nibble(hex[i]) * 16 + nibble(hex[i + 1])));
  }
  return out;
}

inline std::string Bytes(std::span<const std::uint8_t> b) { return std::string(b.begin(), b.end()); }

inline std::uint16_t WordAt(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                    (static_cast<std::uint8_t>(bytes[at + 1]) << 8));
}

// A message as read, copied out of the window.
struct ReadMessage {
  std::uint16_t origNode, destNode, origNet, destNet, attribute, cost;
  std::string dateTime;
  bool writtenValid;
  FtnDateTime written;
  std::string toName, fromName, subject, text;
  std::uint64_t offset;
};

struct ReadPacket {
  FtnHeaderResult header = FtnHeaderResult::kShort;
  FtnPacketInfo info;
  std::vector<ReadMessage> messages;
  FtnNext last = FtnNext::kMalformed;
  std::size_t oversize = 0;
  bool damaged = false;
  std::uint64_t damageOffset = 0;
};

inline ReadMessage Copy(const FtnMessage& m) {
  return {m.origNode,
          m.destNode,
          m.origNet,
          m.destNet,
          m.attribute,
          m.cost,
          std::string(m.dateTime),
          m.writtenValid,
          m.written,
          std::string(m.toName),
          std::string(m.fromName),
          std::string(m.subject),
          std::string(m.text),
          m.offset};
}

// The whole packet through a reader with the given window size, the source
// handing out chunk bytes a call.
inline ReadPacket ReadAll(std::string_view bytes, std::size_t window = kFtnReaderWindow, std::size_t chunk = SIZE_MAX) {
  std::vector<std::uint8_t> buffer(window);
  FtnMemorySource source(bytes, chunk);
  FtnPacketReader reader(source, buffer);
  ReadPacket out;
  out.header = reader.ReadHeader(out.info);
  if (out.header == FtnHeaderResult::kOk) {
    FtnMessage m;
    while ((out.last = reader.Next(m)) == FtnNext::kMessage) out.messages.push_back(Copy(m));
    // Once ended, a reader stays ended.
    EXPECT_EQ(reader.Next(m), out.last);
    EXPECT_EQ(reader.messagesRead(), out.messages.size());
  }
  out.oversize = reader.oversizeSkipped();
  out.damaged = reader.damaged();
  out.damageOffset = reader.damageOffset();
  return out;
}

}  // namespace ftn_test
