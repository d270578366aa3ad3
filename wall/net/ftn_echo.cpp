/*
 * Builds the text of an echomail message in a caller's buffer and takes such a text apart again.
 * Writing runs Begin, then Line for each body line, then End; they share one size and one ok flag,
 * and once that flag drops nothing more is written. Reading walks the text once for kludges,
 * origin and SEEN-BY, then walks the body again to find the tear line. What it returns are views
 * into the caller's text, not copies, so that text must outlive the FtnEchoInfo.
 */
#include "wall/net/ftn_echo.h"

namespace {

constexpr char kKludge = '\x01';  // ^A: a line for programs, not for readers

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool StartsWithLetters(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && FtnSameTag(s.substr(0, prefix.size()), prefix);
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The cast matters: where char is signed, CP437 letters from 80h up would be negative and count as
// control bytes.
bool HasControl(std::string_view s) {
  for (char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return true;
  }
  return false;
}

bool HexDigit(char c, std::uint32_t& v) {
  if (c >= '0' && c <= '9') {
    v = static_cast<std::uint32_t>(c - '0');
  } else if (c >= 'a' && c <= 'f') {
    v = static_cast<std::uint32_t>(c - 'a' + 10);
  } else if (c >= 'A' && c <= 'F') {
    v = static_cast<std::uint32_t>(c - 'A' + 10);
  } else {
    return false;
  }
  return true;
}

// "<address> <8 hex digits>" (FTS-0009).
void ParseMsgId(std::string_view value, FtnEchoInfo& out) {
  // The serial is what follows the last blank. Nothing in out changes until both parts have
  // parsed, so a half-good value leaves no address or serial behind.
  const std::size_t blank = value.rfind(' ');
  if (blank == std::string_view::npos) return;
  const std::string_view serial = value.substr(blank + 1);
  const std::string_view address = Trim(value.substr(0, blank));
  if (serial.size() != 8) return;
  std::uint32_t v = 0;
  for (char c : serial) {
    std::uint32_t d = 0;
    if (!HexDigit(c, d)) return;
    // Exactly eight digits of four bits each fill the 32-bit serial, so the shift loses nothing.
    v = v << 4 | d;
  }
  if (!FtnParseAddress(address, out.msgIdAddress)) return;
  out.msgIdSerial = v;
  out.msgIdParsed = true;
}

// A kludge line's name and value: "^AMSGID: x" and "^AINTL x" alike.
void SplitKludge(std::string_view line, std::string_view& name, std::string_view& value) {
  // Drops the ^A, so the line must not be empty. The name ends at the first colon or blank; later
  // colons, as in "MSGID: 2:250/1.5 2e6e6700", stay in the value.
  line.remove_prefix(1);
  std::size_t end = 0;
  while (end < line.size() && line[end] != ':' && line[end] != ' ') ++end;
  name = line.substr(0, end);
  value = end < line.size() ? Trim(line.substr(end + 1)) : std::string_view();
}

void TakeKludge(std::string_view line, FtnEchoInfo& out) {
  std::string_view name, value;
  SplitKludge(line, name, value);
  if (FtnSameTag(name, "MSGID")) {
    // The first MSGID counts even if it does not parse. A TZUTC that fails to parse, or an empty
    // CHRS, leaves room for a later one.
    if (out.hasMsgId) return;
    out.hasMsgId = true;
    out.msgId = value;
    ParseMsgId(value, out);
  } else if (FtnSameTag(name, "TZUTC") || FtnSameTag(name, "TZUTCINFO")) {
    if (out.hasTzutc) return;
    out.hasTzutc = FtnParseTzutc(value, out.tzutcMinutes);
    if (!out.hasTzutc) out.tzutcMinutes = 0;
  } else if (FtnSameTag(name, "CHRS")) {
    if (!out.chrs.empty()) return;
    out.chrs = value;
    out.charset = FtnCharsetOf(value);
  }
}

bool OriginLine(std::string_view line) {
  return line.substr(0, 10) == " * Origin:" || line.substr(0, 9) == "* Origin:";
}

// "----" or "---text" is no tear line: the three dashes stand alone or are followed by a blank.
bool TearLine(std::string_view line) { return line == "---" || line.substr(0, 4) == "--- "; }

void ParseOriginAddress(std::string_view line, FtnEchoInfo& out) {
  line = Trim(line);
  // The system's name may hold parentheses too: "My (old) board (2:250/1.5)" gives 2:250/1.5.
  const std::size_t open = line.rfind('(');
  if (open == std::string_view::npos) return;
  const std::size_t close = line.find(')', open);
  if (close == std::string_view::npos) return;
  out.hasOriginAddress = FtnParseAddress(Trim(line.substr(open + 1, close - open - 1)), out.originAddress);
}

// part must be a view into text itself, as the lines from FtnLines are; the result is a plain
// pointer difference.
std::size_t OffsetIn(std::string_view text, std::string_view part) {
  return static_cast<std::size_t>(part.data() - text.data());
}

}  // namespace

bool FtnSameTag(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

// ---- Writing -------------------------------------------------------------------

void FtnTextBuilder::Put(char c) {
  if (!ok_ || size_ == buffer_.size()) {
    ok_ = false;
    return;
  }
  buffer_[size_++] = c;
}

void FtnTextBuilder::Put(std::string_view s) {
  // All of s or none of it. size_ never exceeds the buffer's size, so the subtraction cannot wrap.
  if (!ok_ || buffer_.size() - size_ < s.size()) {
    ok_ = false;
    return;
  }
  for (char c : s) buffer_[size_++] = c;
}

bool FtnTextBuilder::Begin(const FtnEchoFields& f) {
  // The 5 is the length of "AREA:", which leaves a tag 74 characters. A builder that already holds
  // text is refused, so each message needs a new one.
  if (f.area.empty() || f.area.size() > kFtnLineMax - 5 || size_ != 0) ok_ = false;
  for (char c : f.area) {
    if (c <= ' ' || c > '~') ok_ = false;
  }
  if (HasControl(f.chrs)) ok_ = false;
  Put("AREA:");
  for (char c : f.area) Put(Upper(c));
  Cr();
  if (f.msgId) {
    Put(kKludge);
    Put("MSGID: ");
    ShortString id = FtnAddressText(f.msgIdAddress);
    id.Append(static_cast<std::uint8_t>(' '));
    static constexpr char kHex[] = "0123456789abcdef";
    // Highest digit first and zeros kept: 1Ah becomes "0000001a", as ParseMsgId takes only eight
    // digits.
    for (int shift = 28; shift >= 0; shift -= 4)
      id.Append(static_cast<std::uint8_t>(kHex[(f.msgIdSerial >> shift) & 0xF]));
    Put(id.view());
    Cr();
  }
  if (f.tzutc) {
    char offset[6];
    const std::size_t n = FtnFormatTzutc(f.tzutcMinutes, offset);
    if (n == 0) ok_ = false;
    Put(kKludge);
    Put("TZUTC: ");
    Put(std::string_view(offset, n));
    Cr();
  }
  if (!f.chrs.empty()) {
    Put(kKludge);
    Put("CHRS: ");
    Put(f.chrs);
    Cr();
  }
  return ok_;
}

bool FtnTextBuilder::Line(std::string_view line) {
  for (char c : line) {
    // Any of these would split the line on reading or could turn text into a kludge. Other control
    // bytes and high letters pass, and the length is not checked.
    if (c == '\0' || c == '\r' || c == '\n' || c == kKludge) ok_ = false;
  }
  Put(line);
  Cr();
  return ok_;
}

bool FtnTextBuilder::End(const FtnEchoFields& f) {
  if (HasControl(f.tear) || HasControl(f.originText)) ok_ = false;
  ShortString tear("---");
  if (!f.tear.empty()) {
    tear.Append(static_cast<std::uint8_t>(' '));
    tear.Append(f.tear);
  }
  tear.Truncate(kFtnLineMax);
  Put(tear.view());
  Cr();

  const ShortString address = FtnAddressText(f.originAddress);
  constexpr std::string_view kOrigin = " * Origin: ";
  // The 3 stands for " (" and ")". For 2:250/1.5 that is 79 - 11 - 9 - 3 = 56 characters of text;
  // the longest address, 32 characters with its domain, still leaves 33.
  const std::size_t room = kFtnLineMax - kOrigin.size() - address.size() - 3;
  std::string_view text = f.originText.substr(0, room);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  Put(kOrigin);
  Put(text);
  Put(" (");
  Put(address.view());
  Put(')');
  Cr();
  return ok_;
}

// ---- Reading ---------------------------------------------------------------------

bool FtnLines::Next(std::string_view& line) {
  if (rest_.empty()) return false;
  std::size_t end = 0;
  while (end < rest_.size() && rest_[end] != '\r' && rest_[end] != '\n') ++end;
  line = rest_.substr(0, end);
  std::size_t skip = end;
  if (skip < rest_.size()) {
    ++skip;
    // Only CR LF is taken as a pair; LF CR gives an empty line between.
    if (rest_[end] == '\r' && skip < rest_.size() && rest_[skip] == '\n') ++skip;
  }
  rest_.remove_prefix(skip);
  return true;
}

void FtnParseEchoText(std::string_view text, FtnEchoInfo& out) {
  out = FtnEchoInfo{};
  std::size_t bodyStart = 0;
  {
    FtnLines first(text);
    std::string_view line;
    if (first.Next(line) && StartsWithLetters(line, "AREA:")) {
      out.area = Trim(line.substr(5));
      bodyStart = text.size() - first.rest().size();
    }
  }

  // The body ends at the origin line, which only the last " * Origin:"
  // is; failing one, at the first SEEN-BY a tosser added.
  std::size_t bodyEnd = text.size();
  std::size_t seenBy = text.size();
  FtnLines lines(text.substr(bodyStart));
  std::string_view line;
  while (lines.Next(line)) {
    // Kludges are gathered from the whole text, also below the origin line.
    if (!line.empty() && line[0] == kKludge) {
      TakeKludge(line, out);
    } else if (OriginLine(line)) {
      out.hasOrigin = true;
      out.originLine = line;
      // Each further match overwrites the last, so an origin line quoted in the body stays part of
      // it.
      bodyEnd = OffsetIn(text, line);
    } else if (seenBy == text.size() && line.substr(0, 8) == "SEEN-BY:") {
      seenBy = OffsetIn(text, line);
    }
  }
  if (out.hasOrigin) {
    ParseOriginAddress(out.originLine, out);
  } else {
    bodyEnd = seenBy;
  }

  // The tear line is the last line of the body that is not a kludge; a
  // "---" higher up is the writer's own text.
  std::size_t tear = bodyEnd;
  FtnLines body(text.substr(bodyStart, bodyEnd - bodyStart));
  while (body.Next(line)) {
    if (!line.empty() && line[0] == kKludge) continue;
    if (Trim(line).empty()) continue;
    // Any later line with text takes the mark back: in "Hi", "---", "more", "--- X" the body runs
    // through "more".
    tear = TearLine(line) ? OffsetIn(text, line) : bodyEnd;
  }
  out.body = text.substr(bodyStart, tear - bodyStart);
}

void FtnParseEcho(const FtnMessage& message, FtnEchoInfo& out) {
  // Must come first: it resets out and supplies the offset used below.
  FtnParseEchoText(message.text, out);
  if (message.writtenValid) {
    out.hasDate = true;
    out.utcSeconds = FtnUtcSeconds(message.written, out.hasTzutc ? out.tzutcMinutes : 0);
  }
}

bool FtnBodyLines::Next(std::string_view& line) {
  while (lines_.Next(line)) {
    // Empty lines are returned, since they are part of the writer's layout.
    if (line.empty() || line[0] != kKludge) return true;
  }
  return false;
}
