// FTN addresses as text both ways, and the outbound names of an address.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "wall/net/ftn_address.h"

namespace {

// Checks FTN addresses in both directions: text is parsed into zone, net, node, point and domain,
// and addresses are printed back or turned into outbound names. Text() copies the formatted
// characters into a string, because the object that holds them is a temporary. Addr() builds
// expected values field by field, so a parser fault cannot hide in the expectation. The tests
// share no state and can run in any order.
std::string Text(const FtnAddress& a) { return std::string(FtnAddressText(a).view()); }

// The domain keeps its default, and three arguments give point 0, which is the node itself.
FtnAddress Addr(std::uint16_t zone, std::uint16_t net, std::uint16_t node, std::uint16_t point = 0) {
  FtnAddress a;
  a.zone = zone;
  a.net = net;
  a.node = node;
  a.point = point;
  return a;
}

TEST(FtnAddressTest, ParsesEveryForm) {
  const struct {
    const char* name;
    std::string_view text;
    std::uint16_t zone, net, node, point;
    std::string_view domain;
  } cases[] = {
      {"node", "2:250/1", 2, 250, 1, 0, ""},
      {"point", "2:250/1.5", 2, 250, 1, 5, ""},
      {"point zero written out", "2:250/2.0", 2, 250, 2, 0, ""},
      {"domain", "2:250/1.5@fidonet", 2, 250, 1, 5, "fidonet"},
      {"node with domain", "1:2/3@fido-net", 1, 2, 3, 0, "fido-net"},
      {"largest numbers", "65535:65535/65535.65535", 65535, 65535, 65535, 65535, ""},
      {"zeros", "0:0/0", 0, 0, 0, 0, ""},
      {"leading zeros", "02:0250/00001", 2, 250, 1, 0, ""},
      {"eight-letter domain", "39:1/2@amiganet", 39, 1, 2, 0, "amiganet"},
  };
  // Five digits per number are accepted, leading zeros included, so "02:0250/00001" reads as
  // 2:250/1. A sixth digit is refused even when the value would fit, as "2:000250/1" shows in the
  // next test.
  for (const auto& c : cases) {
    FtnAddress a;
    // A failed parse ends the test here, since the field checks below would only compare
    // leftovers.
    ASSERT_TRUE(FtnParseAddress(c.text, a)) << c.name;
    EXPECT_EQ(a.zone, c.zone) << c.name;
    EXPECT_EQ(a.net, c.net) << c.name;
    EXPECT_EQ(a.node, c.node) << c.name;
    EXPECT_EQ(a.point, c.point) << c.name;
    EXPECT_EQ(a.Domain(), c.domain) << c.name;
  }
}

TEST(FtnAddressTest, RefusesWhatIsNoAddress) {
  const struct {
    const char* name;
    std::string_view text;
  } cases[] = {
      {"empty", ""},
      {"2D without zone", "250/1"},
      {"no node", "2:250"},
      {"no node after slash", "2:250/"},
      {"no point after dot", "2:250/1."},
      {"zone too big", "65536:1/1"},
      {"net too big", "2:70000/1"},
      {"six digits", "2:000250/1"},
      {"point too big", "2:250/1.65536"},
      {"sign", "2:-250/1"},
      {"plus", "+2:250/1"},
      {"leading blank", " 2:250/1"},
      {"trailing blank", "2:250/1 "},
      {"blank inside", "2: 250/1"},
      {"trailing text", "2:250/1x"},
      {"two points", "2:250/1.5.6"},
      {"empty domain", "2:250/1@"},
      {"domain too long", "2:250/1@fidonetxx"},
      {"domain with dot", "2:250/1@fidonet.org"},
      {"letters", "a:b/c"},
      {"hex", "2:0xfa/1"},
      {"NUL inside", std::string_view("2:250/1\0", 8)},
  };
  // The NUL row passes its length, 8, by hand: seven visible characters and the NUL. Without it
  // the view would end before the NUL and hold the valid address 2:250/1.
  for (const auto& c : cases) {
    // The address starts as 9:9/9.9 so that a partial write shows. "2:250/1x" has three good
    // numbers before the bad letter, and none of them may reach the caller.
    FtnAddress a = Addr(9, 9, 9, 9);
    EXPECT_FALSE(FtnParseAddress(c.text, a)) << c.name;
    EXPECT_EQ(a, Addr(9, 9, 9, 9)) << c.name << ": a refused text leaves the address alone";
  }
}

TEST(FtnAddressTest, NetNodeTakesTheZoneGiven) {
  FtnAddress a;
  // The text has no zone of its own, so the second argument supplies it. A point is allowed, but a
  // written zone or a domain is refused below.
  ASSERT_TRUE(FtnParseNetNode("250/2", 2, a));
  EXPECT_EQ(a, Addr(2, 250, 2));
  ASSERT_TRUE(FtnParseNetNode("250/2.7", 3, a));
  EXPECT_EQ(a, Addr(3, 250, 2, 7));
  for (std::string_view bad : {"2:250/2", "250", "250/2@fidonet", "/2", "250/"}) {
    EXPECT_FALSE(FtnParseNetNode(bad, 2, a)) << bad;
  }
}

TEST(FtnAddressTest, FormatsRoundTrip) {
  // These texts are already in the shortest form. Point 0 is left off when printing, so
  // "2:250/1.0" would come back as "2:250/1" and fail here.
  for (std::string_view text : {"2:250/1", "2:250/1.5", "1:2/3@fidonet", "65535:65535/65535.65535@amiganet"}) {
    FtnAddress a;
    ASSERT_TRUE(FtnParseAddress(text, a)) << text;
    EXPECT_EQ(Text(a), text);
  }
  ShortString s;
  // The 4D form writes the point even when it is 0. The 2D form below drops zone and point, even
  // when the point is 5.
  FtnAppend4D(s, Addr(2, 250, 1));
  EXPECT_EQ(s, "2:250/1.0");
  // Both functions append, so the first result has to go before the second is checked.
  s.clear();
  FtnAppend2D(s, Addr(2, 250, 1, 5));
  EXPECT_EQ(s, "250/1");
}

TEST(FtnAddressTest, BossOfAPoint) {
  // The boss is the same address with point 0. SameSystem() does count the point, so a point and
  // its boss are two systems.
  EXPECT_EQ(Addr(2, 250, 1, 5).Boss(), Addr(2, 250, 1));
  EXPECT_TRUE(Addr(2, 250, 1, 5).SameSystem(Addr(2, 250, 1, 5)));
  EXPECT_FALSE(Addr(2, 250, 1, 5).SameSystem(Addr(2, 250, 1)));
}

TEST(FtnBsoTest, NamesOfNodesAndPoints) {
  const struct {
    const char* name;
    FtnAddress address;
    std::string_view node, entry;
  } cases[] = {
      {"FTS-5005's example", Addr(1, 104, 36), "00680024", "00680024"},
      {"board B", Addr(2, 250, 2), "00fa0002", "00fa0002"},
      {"A's point", Addr(2, 250, 1, 5), "00fa0001", "00fa0001.pnt/00000005"},
      {"104/36.45", Addr(1, 104, 36, 45), "00680024", "00680024.pnt/0000002d"},
      {"largest", Addr(1, 65535, 65535, 65535), "ffffffff", "ffffffff.pnt/0000ffff"},
  };
  // Net and node are each written as four hex digits: 104 is 0x68 and 36 is 0x24, giving 00680024.
  // The zone is not part of the name. A point adds a .pnt directory and its number in eight
  // digits, so 45 becomes 0000002d.
  for (const auto& c : cases) {
    EXPECT_EQ(FtnBsoNodeName(c.address), c.node) << c.name;
    EXPECT_EQ(FtnBsoEntryName(c.address), c.entry) << c.name;
  }
  EXPECT_EQ(FtnBsoPointName(5), "00000005");
}

TEST(FtnBsoTest, ZoneOutboundNames) {
  const struct {
    std::uint16_t zone;
    std::string_view extension;
  } cases[] = {{1, ".001"}, {2, ".002"}, {21, ".015"}, {39, ".027"}, {4095, ".fff"}, {4096, ".1000"}, {65535, ".ffff"}};
  // The zone is in hex with at least three digits: 21 is 0x15 and gives .015. From 4096, which is
  // 0x1000, the name grows to four digits instead of being cut.
  for (const auto& c : cases) EXPECT_EQ(FtnBsoZoneExtension(c.zone), c.extension) << c.zone;
  EXPECT_EQ(FtnBsoOutboundSuffix(2, 2), "") << "the own zone's files go in the outbound itself";
  EXPECT_EQ(FtnBsoOutboundSuffix(1, 2), ".001");
}

}  // namespace
