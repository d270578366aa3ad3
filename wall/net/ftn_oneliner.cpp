#include "wall/net/ftn_oneliner.h"

#include <array>

#include "platform/ascii.h"
#include "wall/pipe_codes.h"
#include "wall/store/wall_store.h"

namespace {

bool Blank(std::uint8_t c) { return c == ' ' || c == ascii::kHt; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && Blank(static_cast<std::uint8_t>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && Blank(static_cast<std::uint8_t>(s.back()))) s.remove_suffix(1);
  return s;
}

bool Control(std::uint8_t c) { return c < 0x20 || c == ascii::kDel; }

// Trims blanks and cuts to max, then trims what the cut left at the end.
ShortString Finish(const ShortString& s, std::size_t max) {
  std::string_view v = Trim(s.view());
  v = Trim(v.substr(0, max));
  return ShortString(v);
}

// A body line "Key: value", the key in any case and blanks allowed around
// the colon. Writers differ in both (the convention has no document), and
// the message is already known for a one-liner by its To field, so a looser
// key cannot take in unrelated mail; what is required of the values stays
// strict.
bool KeyValue(std::string_view line, std::string_view key, std::string_view& value) {
  line = Trim(line);
  if (line.size() < key.size() || !FtnSameTag(line.substr(0, key.size()), key)) return false;
  line = Trim(line.substr(key.size()));
  if (line.empty() || line[0] != ':') return false;
  value = Trim(line.substr(1));
  return true;
}

// Drops control bytes and trims: what the writer puts into a line of its own.
ShortString Plain(std::string_view text) {
  ShortString kept;
  for (char ch : text) {
    const auto c = static_cast<std::uint8_t>(ch);
    if (!Control(c)) kept.Append(c);
  }
  return ShortString(Trim(kept.view()));
}

}  // namespace

ShortString FtnWallText(FtnCharset charset, std::string_view raw, std::size_t max) {
  ShortString cp437;
  FtnAppendAsCp437(charset, raw, cp437);
  ShortString kept;
  for (std::size_t i = 0; i < cp437.size(); ++i) {
    if (!Control(cp437[i])) kept.Append(cp437[i]);
  }
  return Finish(StrippedOfPipeCodes(kept), max);
}

std::size_t FtnSplitOneliner(std::string_view comment, std::string_view (&values)[2]) {
  comment = Trim(comment);
  if (comment.empty()) return 0;
  if (comment.size() <= kOnelinerLineMax) {
    values[0] = comment;
    return 1;
  }
  std::size_t cut = std::string_view::npos;
  for (std::size_t i = kOnelinerLineMax + 1; i-- > 0;) {
    if (i < comment.size() && Blank(static_cast<std::uint8_t>(comment[i]))) {
      cut = i;
      break;
    }
  }
  std::string_view first, second;
  if (cut != std::string_view::npos) {
    first = Trim(comment.substr(0, cut));
    second = Trim(comment.substr(cut));
  }
  if (cut == std::string_view::npos || first.empty() || second.size() > kOnelinerLineMax) {
    // No blank that lets both halves fit: the cut falls inside a word.
    first = comment.substr(0, kOnelinerLineMax);
    second = Trim(comment.substr(kOnelinerLineMax));
    first = Trim(first);
  }
  if (second.size() > kOnelinerLineMax) return 0;
  values[0] = first;
  values[1] = second;
  return second.empty() ? 1 : 2;
}

bool FtnWriteOnelinerPacket(const FtnOnelinerPost& post, std::span<std::uint8_t> buffer, std::size_t& size) {
  const ShortString author = Plain(post.author);
  const ShortString source = Plain(post.source);
  const ShortString comment = Plain(post.comment);
  std::string_view values[2];
  const std::size_t count = FtnSplitOneliner(comment.view(), values);
  if (author.empty() || source.empty() || count == 0) return false;

  FtnEchoFields echo;
  echo.area = post.area;
  echo.msgIdAddress = post.point;
  echo.msgIdSerial = post.serial;
  echo.tzutcMinutes = post.tzutcMinutes;
  echo.chrs = "CP437 2";
  echo.tear = post.tear;
  echo.originText = post.originText;
  echo.originAddress = post.point;

  // Kludges, three short keys with their values, tear and origin lines:
  // well within this, as the texts are ShortStrings.
  std::array<char, 1536> textBuffer;
  FtnTextBuilder text(textBuffer);
  text.Begin(echo);
  ShortString line("Author: ");
  text.Line(line.Append(author).view());
  line = "Source: ";
  text.Line(line.Append(source).view());
  for (std::size_t i = 0; i < count; ++i) {
    line = "Oneliner: ";
    text.Line(line.Append(values[i]).view());
  }
  if (!text.End(echo)) return false;

  FtnPacketHeader header;
  header.orig = post.point;
  header.dest = post.boss;
  header.created = post.localTime;
  header.password = post.password;
  header.pointForm = post.pointForm;

  FtnMessageHeader message;
  // The packed message has no point field: a point's echomail comes from
  // its boss's net/node, the point itself being in the packet header.
  message.origNode = post.point.node;
  message.origNet = post.point.net;
  message.destNode = post.boss.node;
  message.destNet = post.boss.net;
  message.written = post.localTime;
  message.toName = kOnelinerTo;
  message.fromName = author.view().substr(0, ftn_pkt::kNameMax - 1);
  message.subject = kOnelinerSubject;

  FtnPacketWriter writer(buffer);
  writer.Begin(header);
  writer.Add(message, text.text());
  if (!writer.Finish()) return false;
  size = writer.bytes().size();
  return true;
}

FtnOnelinerResult FtnReadOneliner(const FtnMessage& message, const FtnEchoInfo& echo, FtnOneliner& out) {
  // The Subject is not asked for: To is what the walls route on, and
  // writers seen vary the subject's case and words.
  if (!FtnSameTag(Trim(message.toName), kOnelinerTo)) return FtnOnelinerResult::kNotOneliner;
  FtnOneliner got;
  bool author = false, source = false;
  FtnBodyLines lines(echo);
  std::string_view line, value;
  while (lines.Next(line)) {
    if (!author && KeyValue(line, "Author", value)) {
      author = true;
      got.author = FtnWallText(echo.charset, value, kOnelinerAuthorMax);
    } else if (!source && KeyValue(line, "Source", value)) {
      source = true;
      got.source = FtnWallText(echo.charset, value, kOnelinerSourceMax);
    } else if (KeyValue(line, "Oneliner", value)) {
      const ShortString part = FtnWallText(echo.charset, value, ShortString::kCapacity);
      if (part.empty()) continue;
      if (!got.text.empty()) got.text.Append(static_cast<std::uint8_t>(' '));
      got.text.Append(part);
    }
  }
  if (got.author.empty()) return FtnOnelinerResult::kNoAuthor;
  if (got.source.empty()) return FtnOnelinerResult::kNoSource;
  got.text = Finish(got.text, kWallLineLength);
  if (got.text.empty()) return FtnOnelinerResult::kNoText;
  out = got;
  return FtnOnelinerResult::kOk;
}
