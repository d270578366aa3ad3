// FTN addresses (zone:net/node.point@domain) as text, and the names a
// BinkleyTerm-style outbound (BSO) gives an address's files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/short_string.h"

// A domain is a network's short name ("fidonet"); the outbound directory
// named after it must stay a DOS name, so eight characters at most.
constexpr std::size_t kFtnDomainMax = 8;

struct FtnAddress {
  std::uint16_t zone = 0;
  std::uint16_t net = 0;
  std::uint16_t node = 0;
  std::uint16_t point = 0;
  std::array<char, kFtnDomainMax> domain{};
  std::uint8_t domainLength = 0;

  std::string_view Domain() const { return std::string_view(domain.data(), domainLength); }
  // The same system: zone, net, node and point; the domain is a label.
  bool SameSystem(const FtnAddress& other) const {
    return zone == other.zone && net == other.net && node == other.node && point == other.point;
  }
  // The boss node of a point, or the node itself.
  FtnAddress Boss() const {
    FtnAddress boss = *this;
    boss.point = 0;
    return boss;
  }
  friend bool operator==(const FtnAddress&, const FtnAddress&) = default;
};

// `zone:net/node[.point][@domain]`: every number 1-5 decimal digits and at
// most 65535, no blanks, a domain of 1-8 letters, digits, '-' or '_'.
// False (and out untouched) for anything else.
bool FtnParseAddress(std::string_view text, FtnAddress& out);
// `net/node[.point]` within the given zone (a SEEN-BY or PATH entry, an
// address a sysop writes without its zone).
bool FtnParseNetNode(std::string_view text, std::uint16_t zone, FtnAddress& out);

// `zone:net/node`, then `.point` when the point is not 0, then `@domain`
// when there is one: the form of MSGID and origin lines.
void FtnAppendAddress(ShortString& out, const FtnAddress& address);
// `zone:net/node.point` always (4D), without the domain.
void FtnAppend4D(ShortString& out, const FtnAddress& address);
// `net/node` (2D).
void FtnAppend2D(ShortString& out, const FtnAddress& address);
ShortString FtnAddressText(const FtnAddress& address);

// ---- BinkleyTerm-style outbound ------------------------------------------------

// "<net><node>" as 8 lower-case hex digits: 2:250/2 -> "00fa0002".
ShortString FtnBsoNodeName(const FtnAddress& address);
// A point's 8 hex digits: 5 -> "00000005".
ShortString FtnBsoPointName(std::uint16_t point);
// The name of an address's files below its zone's outbound, without an
// extension: "00fa0002" for a node, "00fa0001.pnt/00000005" for a point.
ShortString FtnBsoEntryName(const FtnAddress& address);
// The extension of a zone's outbound directory: ".002"; four digits for a
// zone above 4095 (".1000").
ShortString FtnBsoZoneExtension(std::uint16_t zone);
// What the outbound's name takes for an address's zone: nothing for the
// own zone (its files go in the base directory), else the extension.
ShortString FtnBsoOutboundSuffix(std::uint16_t zone, std::uint16_t ownZone);
