// Whatever a caller's client sends through the telnet and UTF-8 layers of
// a line, split into reads at any point, and whatever the door sends back
// out through them to a peer that takes it in dribbles.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/line/line_script.h"
#include "platform/line/line_telnet.h"
#include "platform/line/line_utf8.h"

namespace {

bool valid_utf8(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i++]);
    std::size_t more = 0;
    if (c >= 0xC2 && c <= 0xDF) {
      more = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      more = 2;
    } else if (c >= 0x80) {
      return false;  // the code page never needs four bytes
    }
    for (; more > 0; --more, ++i) {
      if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t mode = data[0];
  const std::size_t split = 1 + data[1] % 17;  // the size of each read
  data += 2;
  size -= 2;
  const bool telnet_on = (mode & 1) != 0;
  const bool utf8_on = (mode & 2) != 0;

  ScriptedLine wire;
  TelnetLine telnet;
  Utf8Line utf8;
  LineBackend* top = &wire;
  if (telnet_on) {
    telnet.Wrap(top, (mode & 4) != 0);
    top = &telnet;
  }
  if (utf8_on) {
    // Bit 3: a line whose output stays CP437 and whose input is read as
    // UTF-8 where it is valid.
    utf8.Wrap(top, (mode & 8) == 0);
    top = &utf8;
  }

  // In: the bytes arrive split into reads; the door takes at most what it
  // asks for, and never more than arrived.
  std::uint8_t out[64];
  std::size_t arrived = 0, given = 0;
  for (std::size_t at = 0; at < size; at += split) {
    std::size_t n = size - at < split ? size - at : split;
    wire.Push(data + at, n);
    arrived += n;
    // A read of any size takes at least one byte off the wire.
    for (int rounds = 0; wire.Pending() > 0 && rounds < 64; ++rounds) {
      std::size_t max = 1 + (mode >> 4);
      std::size_t got = top->Receive(out, max);
      if (got > max) std::abort();
      given += got;
    }
  }
  if (given > arrived || wire.Pending() > 0) std::abort();

  // Out: the same bytes sent by the door, the peer taking a few at a time.
  wire.TakeSent();
  std::size_t sent = 0;
  for (int rounds = 0; sent < size && rounds < 100000; ++rounds) {
    wire.SetAcceptLimit(static_cast<long>(1 + (rounds + mode) % 7));
    std::size_t n = top->Send(data + sent, size - sent);
    if (n > size - sent) std::abort();
    sent += n;
  }
  wire.SetAcceptLimit(-1);
  top->Receive(out, sizeof out);  // hands over what is still queued
  std::string got = wire.TakeSent();
  if (telnet_on && !utf8_on && (mode & 4) == 0 && sent == size) {
    // Each FFh doubled, every other byte as it was.
    std::string want;
    for (std::size_t i = 0; i < size; ++i) {
      want += static_cast<char>(data[i]);
      if (data[i] == 0xFF) want += '\xFF';
    }
    // Replies to what came in went out first.
    if (got.size() < want.size() || got.compare(got.size() - want.size(), want.size(), want) != 0) std::abort();
  }
  if (utf8_on && !telnet_on && (mode & 8) == 0 && sent == size && std::memchr(data, 0x1B, size) == nullptr) {
    if (!valid_utf8(got)) std::abort();
  }
  return 0;
}
