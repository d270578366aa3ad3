// Any bytes as an FTN packet: through the packet reader, the echomail
// parser and the one-liner reader. The reader gives the same messages
// whatever size the reads come in; every view stays inside the window and
// its bounds; what the one-liner reader keeps is wall text; and a one-liner
// taken from a packet can be written again and read back the same.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>

#include "wall/net/ftn_echo.h"
#include "wall/net/ftn_oneliner.h"
#include "wall/net/ftn_packet_reader.h"
#include "wall/store/wall_store.h"

namespace {

std::array<std::uint8_t, kFtnReaderWindow> g_wholeWindow;
std::array<std::uint8_t, kFtnReaderWindow> g_splitWindow;
std::array<std::uint8_t, kFtnReaderMinWindow + 100> g_smallWindow;
std::array<std::uint8_t, kOnelinerPacketMax> g_packet;
std::array<std::uint8_t, kFtnReaderWindow> g_rereadWindow;

void Check(bool ok) {
  if (!ok) std::abort();
}

bool Inside(std::string_view v, std::span<const std::uint8_t> window) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(v.data());
  return v.empty() || (p >= window.data() && p + v.size() <= window.data() + window.size());
}

bool WallText(const ShortString& s, std::size_t max) {
  if (s.empty() || s.size() > max || s[0] == ' ' || s[s.size() - 1] == ' ') return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] < 0x20 || s[i] == 0x7F) return false;
    if (i + 2 < s.size() && s[i] == '|' && s[i + 1] >= '0' && s[i + 1] <= '9' && s[i + 2] >= '0' && s[i + 2] <= '9' &&
        (s[i + 1] - '0') * 10 + (s[i + 2] - '0') <= 23) {
      return false;
    }
  }
  return true;
}

// The one-liner written again as this board's own post and read back.
void Rewrite(const FtnOneliner& o) {
  FtnOnelinerPost post;
  post.author = o.author.view();
  post.source = o.source.view();
  post.comment = o.text.view();
  FtnParseAddress("2:250/1.5", post.point);
  FtnParseAddress("2:250/1", post.boss);
  post.localTime = {2026, 12, 25, 13, 23, 51};
  post.area = "TAVRELWALL";
  post.originText = "Fuzz";
  std::size_t size = 0;
  Check(FtnWriteOnelinerPacket(post, g_packet, size));
  FtnMemorySource source(std::span<const std::uint8_t>(g_packet.data(), size));
  FtnPacketReader reader(source, g_rereadWindow);
  FtnPacketInfo info;
  Check(reader.ReadHeader(info) == FtnHeaderResult::kOk);
  FtnMessage m;
  Check(reader.Next(m) == FtnNext::kMessage);
  FtnEchoInfo echo;
  FtnParseEcho(m, echo);
  FtnOneliner back;
  Check(FtnReadOneliner(m, echo, back) == FtnOnelinerResult::kOk);
  Check(back.author == o.author.view().substr(0, kOnelinerAuthorMax) && back.source == o.source);
  Check(reader.Next(m) == FtnNext::kEnd);
}

struct Summary {
  std::size_t messages = 0;
  std::uint64_t textHash = 0;
  FtnNext last = FtnNext::kMalformed;
  std::size_t oversize = 0;
  std::uint64_t damage = 0;
};

Summary Read(const std::uint8_t* data, std::size_t size, std::span<std::uint8_t> window, std::size_t chunk, bool deep) {
  FtnMemorySource source(std::span<const std::uint8_t>(data, size), chunk);
  FtnPacketReader reader(source, window);
  Summary s;
  FtnPacketInfo info;
  if (reader.ReadHeader(info) != FtnHeaderResult::kOk) return s;
  Check(info.passwordLength <= 8);
  FtnMessage m;
  std::uint64_t previous = 0;
  while ((s.last = reader.Next(m)) == FtnNext::kMessage) {
    ++s.messages;
    for (std::string_view v : {m.dateTime, m.toName, m.fromName, m.subject, m.text}) {
      Check(Inside(v, window));
      Check(v.find('\0') == std::string_view::npos);
    }
    Check(m.dateTime.size() <= 20 && m.toName.size() <= 35 && m.fromName.size() <= 35 && m.subject.size() <= 71);
    Check(m.text.size() <= reader.textLimit());
    Check(m.offset >= 58 && m.offset >= previous && m.offset < size);
    previous = m.offset + 1;
    for (char c : m.text) s.textHash = s.textHash * 131 + static_cast<std::uint8_t>(c);
    s.textHash = s.textHash * 131 + m.fromName.size();
    if (!deep) continue;
    FtnEchoInfo echo;
    FtnParseEcho(m, echo);
    Check(echo.body.empty() ||
          (echo.body.data() >= m.text.data() && echo.body.data() + echo.body.size() <= m.text.data() + m.text.size()));
    FtnOneliner o;
    if (FtnReadOneliner(m, echo, o) == FtnOnelinerResult::kOk) {
      Check(WallText(o.author, kOnelinerAuthorMax));
      Check(WallText(o.source, kOnelinerSourceMax));
      Check(WallText(o.text, kWallLineLength));
      Rewrite(o);
    }
  }
  Check(reader.Next(m) == s.last);
  Check(reader.damaged() == (s.last != FtnNext::kEnd));
  s.oversize = reader.oversizeSkipped();
  s.damage = reader.damageOffset();
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Summary whole = Read(data, size, g_wholeWindow, SIZE_MAX, true);
  const Summary split = Read(data, size, g_splitWindow, 1 + size % 61, false);
  Check(whole.messages == split.messages && whole.textHash == split.textHash && whole.last == split.last &&
        whole.oversize == split.oversize && whole.damage == split.damage);
  // A small window skips the texts it cannot hold, and frames the packet
  // the same: a skipped message ends where a taken one would.
  const Summary small = Read(data, size, g_smallWindow, 1 + size % 7, false);
  Check(small.messages + small.oversize == whole.messages + whole.oversize && small.last == whole.last &&
        small.damage == whole.damage);
  return 0;
}
