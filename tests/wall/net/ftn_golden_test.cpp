// Packets crashwrite made (tests/fixtures/ftn/), read through the packet
// reader, the echomail parser and the one-liner reader.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/wall/net/ftn_test_util.h"
#include "wall/net/ftn_echo.h"
#include "wall/net/ftn_oneliner.h"
#include "wall/net/ftn_time.h"

namespace {

using ftn_test::Address;

// Runs stored crashwrite packets through the whole reading path and compares the results with
// known values. Golden() loads the bytes, and Decode() reads the packet, parses the text of its
// one message and then tries it as a one-liner. The last test goes the other way: it writes a
// packet with the project's own writer and compares it with a stored one. At() supplies the
// expected times, which differ only in their seconds.
std::string Golden(const std::string& name) {
  // Binary mode keeps the bytes as they are; a text mode that translates line ends would damage a
  // packet.
  std::ifstream in(std::string(TAVREL_SOURCE_DIR) + "/tests/fixtures/ftn/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  // A file that did not open has already failed the check above, and the result is then an empty
  // string.
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Holds what each stage produced, so that a test can check the header, the echomail fields and the
// one-liner separately.
struct Decoded {
  ftn_test::ReadPacket packet;
  FtnEchoInfo echo;
  // This default is what a test sees when Decode() returns before it reaches the one-liner reader.
  FtnOnelinerResult result = FtnOnelinerResult::kNotOneliner;
  FtnOneliner oneliner;
};

// The packet's one message, with its text parsed while the packet's bytes
// are still in hand.
Decoded Decode(const std::string& name, const std::string& bytes) {
  Decoded d;
  d.packet = ftn_test::ReadAll(bytes);
  EXPECT_EQ(d.packet.header, FtnHeaderResult::kOk) << name;
  EXPECT_EQ(d.packet.last, FtnNext::kEnd) << name;
  EXPECT_FALSE(d.packet.damaged) << name;
  EXPECT_EQ(d.packet.messages.size(), 1u) << name;
  // The check above records a failure but does not stop, and ASSERT cannot be used in a function
  // that returns a value. Without this return the index below could go past the end.
  if (d.packet.messages.size() != 1) return d;
  const auto& m = d.packet.messages[0];
  // The parsers take an FtnMessage, so the fields they need are carried over from the message that
  // was read.
  FtnMessage view;
  view.toName = m.toName;
  view.fromName = m.fromName;
  view.subject = m.subject;
  view.text = m.text;
  view.written = m.written;
  view.writtenValid = m.writtenValid;
  // Comes before the one-liner reader, which takes the parsed echo as input.
  FtnParseEcho(view, d.echo);
  d.result = FtnReadOneliner(view, d.echo, d.oneliner);
  return d;
}

// The order is year, month, day, hour, minute, second: 2 January 2027, 02:02:00.
const FtnDateTime kMade = {2027, 1, 2, 2, 2, 0};

FtnDateTime At(int second) {
  FtnDateTime t = kMade;
  t.second = second;
  return t;
}

TEST(FtnGoldenTest, OnelinerFromANode) {
  const std::string bytes = Golden("oneliner-echo.pkt");
  const Decoded d = Decode("oneliner-echo.pkt", bytes);
  // Stops the test before messages[0] is used; Decode() only notes a wrong count.
  ASSERT_EQ(d.packet.messages.size(), 1u);
  EXPECT_EQ(d.packet.info.orig, Address("2:250/2"));
  EXPECT_EQ(d.packet.info.dest, Address("2:250/1"));
  EXPECT_TRUE(d.packet.info.type2Plus);
  EXPECT_EQ(d.packet.info.Password(), "bpass");
  EXPECT_EQ(d.packet.info.productCode, 0x00FE);
  EXPECT_EQ(d.packet.info.created, At(13));
  const auto& m = d.packet.messages[0];
  EXPECT_EQ(m.toName, "IBBS1LINE");
  EXPECT_EQ(m.fromName, "Bob");
  EXPECT_EQ(m.subject, "InterBBS Oneliner");
  EXPECT_EQ(m.written, At(13));
  EXPECT_EQ(d.echo.area, "TAVRELWALL");
  // The kludge text keeps the ".0" that crashwrite wrote, while the parsed address two checks
  // below equals plain 2:250/2.
  EXPECT_EQ(d.echo.msgId, "2:250/2.0 385aa500");
  EXPECT_TRUE(d.echo.msgIdParsed);
  EXPECT_EQ(d.echo.msgIdAddress, Address("2:250/2"));
  EXPECT_EQ(d.echo.msgIdSerial, 0x385aa500u);
  EXPECT_FALSE(d.echo.hasTzutc);
  EXPECT_TRUE(d.echo.hasOriginAddress);
  EXPECT_EQ(d.echo.originAddress, Address("2:250/2"));
  // There is no TZUTC in this message, so its written time is taken as UTC without a shift.
  EXPECT_EQ(d.echo.utcSeconds, EpochSeconds(At(13)));
  ASSERT_EQ(d.result, FtnOnelinerResult::kOk);
  EXPECT_EQ(d.oneliner.author, "Bob");
  EXPECT_EQ(d.oneliner.source, "Board B");
  EXPECT_EQ(d.oneliner.text, "Hello from board B, where the modems still sing all night long");
}

TEST(FtnGoldenTest, NetmailToAPoint) {
  const std::string bytes = Golden("netmail.pkt");
  const Decoded d = Decode("netmail.pkt", bytes);
  ASSERT_EQ(d.packet.messages.size(), 1u);
  EXPECT_EQ(d.packet.info.dest, Address("2:250/1.5"));
  const auto& m = d.packet.messages[0];
  EXPECT_EQ(m.attribute, ftn_pkt::kAttrPrivate);
  EXPECT_EQ(m.destNode, 1);
  EXPECT_EQ(m.toName, "Alice");
  EXPECT_EQ(m.subject, "Point link");
  EXPECT_EQ(d.echo.area, "") << "netmail has no AREA line";
  EXPECT_EQ(d.echo.msgId, "2:250/2.0 385aa700");
  FtnBodyLines body(d.echo);
  std::string_view line;
  std::string lines;
  while (body.Next(line)) lines += std::string(line) + "|";
  // Each line is followed by a bar, so the two bars in a row are the blank line after the
  // greeting.
  EXPECT_EQ(lines, "Hello Alice,||the point link is up.|") << "TOPT and INTL are kludges, not body";
  EXPECT_EQ(d.result, FtnOnelinerResult::kNotOneliner);
}

TEST(FtnGoldenTest, Utf8Oneliner) {
  const std::string bytes = Golden("chrs-utf8.pkt");
  const Decoded d = Decode("chrs-utf8.pkt", bytes);
  ASSERT_EQ(d.packet.messages.size(), 1u);
  EXPECT_EQ(d.packet.messages[0].fromName, "J\xC3\xB6rg");
  EXPECT_EQ(d.echo.chrs, "UTF-8 4");
  EXPECT_EQ(d.echo.charset, FtnCharset::kUtf8);
  EXPECT_TRUE(d.echo.hasTzutc);
  EXPECT_EQ(d.echo.tzutcMinutes, -300);
  // The offset is -300 minutes, and taking it away from the local time adds five hours.
  EXPECT_EQ(d.echo.utcSeconds, EpochSeconds(At(16)) + 5 * 3600) << "written five hours behind UTC";
  ASSERT_EQ(d.result, FtnOnelinerResult::kOk);
  // The UTF-8 name takes two bytes for the o umlaut in the packet and one, \x94, after the
  // conversion. The packet's own field, checked above, keeps the original bytes.
  EXPECT_EQ(d.oneliner.author, "J\x94rg");
  EXPECT_EQ(d.oneliner.source, "Caf\x82 \xCD BBS");
  // The literal is split because the e after \xE1 is a hex digit and would be read as part of the
  // escape.
  EXPECT_EQ(d.oneliner.text,
            "Gr\x81\xE1"
            "e aus M\x81nchen")
      << "pipe code and euro sign gone";
}

TEST(FtnGoldenTest, Latin1Oneliner) {
  const std::string bytes = Golden("chrs-latin1.pkt");
  const Decoded d = Decode("chrs-latin1.pkt", bytes);
  ASSERT_EQ(d.packet.messages.size(), 1u);
  EXPECT_EQ(d.echo.charset, FtnCharset::kLatin1);
  ASSERT_EQ(d.result, FtnOnelinerResult::kOk);
  EXPECT_EQ(d.oneliner.author, "Ren\x82");
  EXPECT_EQ(d.oneliner.source, "Le Caf\x82");
  // A grave (no CP437 letter) dropped; o circumflex, pound and micro kept.
  EXPECT_EQ(d.oneliner.text, "bient\x93t, \x9C and \xE6");
}

TEST(FtnGoldenTest, PointSenderInTheRealNetForm) {
  const std::string bytes = Golden("point-sender.pkt");
  const Decoded d = Decode("point-sender.pkt", bytes);
  // The packet gives the sender's real net, 250, in the net word and leaves the auxiliary net at
  // 0. The reader has to find the point in this form too, without setting auxNetPoint.
  EXPECT_EQ(ftn_test::WordAt(bytes, ftn_pkt::kOrigNet), 250);
  EXPECT_EQ(ftn_test::WordAt(bytes, ftn_pkt::kAuxNet), 0);
  EXPECT_EQ(d.packet.info.orig, Address("2:250/1.5"));
  EXPECT_FALSE(d.packet.info.auxNetPoint);
  EXPECT_EQ(d.packet.info.Password(), "ppass");
  // Packet header, MSGID and origin line must all name the same point.
  EXPECT_EQ(d.echo.msgIdAddress, Address("2:250/1.5"));
  EXPECT_EQ(d.echo.originAddress, Address("2:250/1.5"));
  ASSERT_EQ(d.result, FtnOnelinerResult::kOk);
  EXPECT_EQ(d.oneliner.text, "Posted from the point");
}

// The writer's packet for the same post as point-sender.pkt differs from
// crashwrite's only where the two programs differ on purpose.
TEST(FtnGoldenTest, TheWritersHeaderMatchesCrashwrites) {
  const std::string golden = Golden("point-sender.pkt");
  // Times, addresses, names and password are those of the stored packet, because they end up in
  // the bytes compared below.
  FtnOnelinerPost post;
  post.author = "Alice";
  post.source = "Board A";
  post.comment = "Posted from the point";
  post.point = Address("2:250/1.5");
  post.boss = Address("2:250/1");
  post.localTime = At(18);
  post.serial = 0x385aaa00;
  post.area = "TAVRELWALL";
  post.password = "ppass";
  post.originText = "Board A";
  post.tear = "CrashWrite II/Linux 1.7";
  std::array<std::uint8_t, kOnelinerPacketMax> buffer;
  std::size_t size = 0;
  // On failure the size would mean nothing, so the test stops before it is used.
  ASSERT_TRUE(FtnWriteOnelinerPacket(post, buffer, size));
  // The buffer has room for the largest packet; only the first size bytes belong to this one.
  const std::string ours(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(size));
  std::string header = ours.substr(0, ftn_pkt::kHeaderSize);
  // The two revision bytes are taken from the stored packet, so the comparison still covers every
  // other byte of the header.
  header[ftn_pkt::kRevisionMajor] = golden[ftn_pkt::kRevisionMajor];  // crashwrite is 1.7
  header[ftn_pkt::kRevisionMinor] = golden[ftn_pkt::kRevisionMinor];
  EXPECT_EQ(header, golden.substr(0, ftn_pkt::kHeaderSize));
  // The packed message's numbers and strings up to the text: crashwrite
  // addresses a point's echomail to the point's own node (1) too.
  const std::size_t text = ours.find("AREA:");
  // The position of "AREA:" in our packet cuts both, so a name or subject of another length would
  // also show as a difference. The message text itself is not compared.
  EXPECT_EQ(ours.substr(ftn_pkt::kHeaderSize, text - ftn_pkt::kHeaderSize),
            golden.substr(ftn_pkt::kHeaderSize, text - ftn_pkt::kHeaderSize));
}

}  // namespace
