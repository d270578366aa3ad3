/*
 * Reads and writes FTN addresses as text and forms the hexadecimal names used in a BSO outbound.
 * Both parsers go through ParseFromNet and fill a local address, copied to out only when the whole
 * text fits, so a failed parse leaves out unchanged. The writers append to a ShortString and build
 * on one another, and nothing is kept between calls.
 */
#include "wall/net/ftn_address.h"

namespace {

// A run of 1-5 decimal digits worth at most 65535 at the front of text;
// returns the digits taken, 0 for none or too many.
std::size_t TakeNumber(std::string_view text, std::uint16_t& value) {
  std::size_t n = 0;
  std::uint32_t v = 0;
  while (n < text.size() && text[n] >= '0' && text[n] <= '9') {
    // The limit of five digits keeps v at 99999 or less, so it cannot overflow before the range
    // test. "65535" returns 5; "65536" and "000001" return 0, and value is written only on
    // success.
    if (n == 5) return 0;
    v = v * 10 + static_cast<std::uint32_t>(text[n] - '0');
    ++n;
  }
  if (n == 0 || v > 0xFFFF) return 0;
  value = static_cast<std::uint16_t>(v);
  return n;
}

bool DomainChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// `net/node[.point][@domain]` to the end of text.
bool ParseFromNet(std::string_view text, FtnAddress& a, bool domainAllowed) {
  std::size_t n = TakeNumber(text, a.net);
  // The size is tested before text[n] is read: "5020" alone ends where the slash should be.
  if (n == 0 || n == text.size() || text[n] != '/') return false;
  text.remove_prefix(n + 1);
  n = TakeNumber(text, a.node);
  if (n == 0) return false;
  text.remove_prefix(n);
  a.point = 0;
  if (!text.empty() && text[0] == '.') {
    text.remove_prefix(1);
    n = TakeNumber(text, a.point);
    if (n == 0) return false;
    text.remove_prefix(n);
  }
  a.domainLength = 0;
  if (!text.empty() && text[0] == '@' && domainAllowed) {
    text.remove_prefix(1);
    // An "@" with nothing after it is refused, and the upper limit keeps the copy below within
    // a.domain.
    if (text.empty() || text.size() > kFtnDomainMax) return false;
    for (char c : text) {
      if (!DomainChar(c)) return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) a.domain[i] = text[i];
    a.domainLength = static_cast<std::uint8_t>(text.size());
    text = {};
  }
  // Whatever is left over fails the parse: the "x" of "5020/100x", or a domain where domainAllowed
  // is false.
  return text.empty();
}

void AppendDecimal(ShortString& out, std::uint16_t v) { out.AppendDecimal(static_cast<std::int32_t>(v)); }

// Writes exactly that many digits, highest first, and drops higher bits: 5020 in four digits is
// 139c.
void AppendHex(ShortString& out, std::uint32_t v, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
    out.Append(static_cast<std::uint8_t>(kHex[(v >> shift) & 0xF]));
  }
}

}  // namespace

bool FtnParseAddress(std::string_view text, FtnAddress& out) {
  FtnAddress a;
  std::size_t n = TakeNumber(text, a.zone);
  if (n == 0 || n == text.size() || text[n] != ':') return false;
  if (!ParseFromNet(text.substr(n + 1), a, true)) return false;
  out = a;
  return true;
}

bool FtnParseNetNode(std::string_view text, std::uint16_t zone, FtnAddress& out) {
  FtnAddress a;
  a.zone = zone;
  if (!ParseFromNet(text, a, false)) return false;
  out = a;
  return true;
}

void FtnAppend2D(ShortString& out, const FtnAddress& address) {
  AppendDecimal(out, address.net);
  out.Append(static_cast<std::uint8_t>('/'));
  AppendDecimal(out, address.node);
}

// The point is written even when it is 0, as in 2:5020/100.0; FtnAppendAddress leaves it out.
void FtnAppend4D(ShortString& out, const FtnAddress& address) {
  AppendDecimal(out, address.zone);
  out.Append(static_cast<std::uint8_t>(':'));
  FtnAppend2D(out, address);
  out.Append(static_cast<std::uint8_t>('.'));
  AppendDecimal(out, address.point);
}

void FtnAppendAddress(ShortString& out, const FtnAddress& address) {
  AppendDecimal(out, address.zone);
  out.Append(static_cast<std::uint8_t>(':'));
  FtnAppend2D(out, address);
  if (address.point != 0) {
    out.Append(static_cast<std::uint8_t>('.'));
    AppendDecimal(out, address.point);
  }
  if (address.domainLength > 0) {
    out.Append(static_cast<std::uint8_t>('@'));
    out.Append(address.Domain());
  }
}

ShortString FtnAddressText(const FtnAddress& address) {
  ShortString text;
  FtnAppendAddress(text, address);
  return text;
}

// Net 5020, node 100 gives 139c0064.
ShortString FtnBsoNodeName(const FtnAddress& address) {
  ShortString name;
  AppendHex(name, address.net, 4);
  AppendHex(name, address.node, 4);
  return name;
}

ShortString FtnBsoPointName(std::uint16_t point) {
  ShortString name;
  AppendHex(name, point, 8);
  return name;
}

// Point 7 of 5020/100 gives 139c0064.pnt/00000007, a name inside the node's own directory; point 0
// gives the node's name alone.
ShortString FtnBsoEntryName(const FtnAddress& address) {
  ShortString name = FtnBsoNodeName(address);
  if (address.point != 0) {
    name.Append(".pnt/");
    name.Append(FtnBsoPointName(address.point));
  }
  return name;
}

ShortString FtnBsoZoneExtension(std::uint16_t zone) {
  ShortString ext(".");
  // Three digits hold zones up to 4095: zone 2 gives .002, while 4096 needs the fourth digit and
  // gives .1000.
  AppendHex(ext, zone, zone > 0xFFF ? 4 : 3);
  return ext;
}

ShortString FtnBsoOutboundSuffix(std::uint16_t zone, std::uint16_t ownZone) {
  // The own zone's outbound carries no extension: with own zone 2, zone 2 gives an empty suffix
  // and zone 3 gives .003.
  if (zone == ownZone) return ShortString();
  return FtnBsoZoneExtension(zone);
}
