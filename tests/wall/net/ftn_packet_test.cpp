// The Type-2+ packet: the writer against the verified crashwrite dump and
// the header's offsets, the reader against what the writer makes, against
// other writers' forms, and against packets cut at every byte.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/wall/net/ftn_test_util.h"
#include "wall/net/ftn_echo.h"
#include "wall/net/ftn_packet.h"
#include "wall/net/ftn_packet_reader.h"

namespace {

using ftn_test::Address;
using ftn_test::ReadAll;
using ftn_test::WordAt;
namespace pkt = ftn_pkt;

// crashwrite FROMADDR 2:250/1.5 TOADDR 2:250/0 TONAME IBBS1LINE SUBJECT
// "InterBBS Oneliner" AREA TEST ORIGIN Test PASSWORD SECRET, text "Hello".
const std::string kCrashwriteDump = ftn_test::FromHex(
    "01000000ea070b0019000d001700330000000200fa00fa00fe01534543524554"
    "0000020002000000000100070100020002000500000000000000020001000000"
    "fa00fa0000000000323520446563203236202031333a32333a35310049424253"
    "314c494e45005379736f7000496e746572424253204f6e656c696e6572004152"
    "45413a544553540d014d534749443a20323a3235302f312e3520326536653637"
    "30300d48656c6c6f0d2d2d2d20437261736857726974652049492f4c696e7578"
    "20312e370d202a204f726967696e3a20546573742028323a3235302f312e3529"
    "0d000000");

// The moment in both headers of the dump. The packet header stores it as words with the month
// counted from 0, so December is 0b there, while the message carries it as text, "25 Dec 26
// 13:23:51".
const FtnDateTime kChristmas = {2026, 12, 25, 13, 23, 51};

// A header from a point to its boss. The password has six characters, so its eight-byte field ends
// in two NULs.
FtnPacketHeader Header(std::string_view orig = "2:250/1.5", std::string_view dest = "2:250/1") {
  FtnPacketHeader h;
  h.orig = Address(orig);
  h.dest = Address(dest);
  h.created = kChristmas;
  h.password = "SECRET";
  return h;
}

// Node and net alone, since a packed message has no words for the points; those are in the packet
// header and in the text.
FtnMessageHeader Message(std::string_view to = "IBBS1LINE", std::string_view from = "Sysop",
                         std::string_view subject = "InterBBS Oneliner") {
  FtnMessageHeader m;
  m.origNode = 1;
  m.origNet = 250;
  m.destNode = 1;
  m.destNet = 250;
  m.written = kChristmas;
  m.toName = to;
  m.fromName = from;
  m.subject = subject;
  return m;
}

// Runs the writer through its required order: Begin, the messages, Finish. The steps are EXPECT
// checks, so a refusal is reported but the helper still returns what bytes() gives.
std::string Packet(const FtnPacketHeader& h, const std::vector<std::pair<FtnMessageHeader, std::string>>& messages) {
  std::vector<std::uint8_t> buffer(1 << 16);
  FtnPacketWriter w(buffer);
  EXPECT_TRUE(w.Begin(h));
  for (const auto& [m, text] : messages) EXPECT_TRUE(w.Add(m, text));
  EXPECT_TRUE(w.Finish());
  // The buffer dies with this function, so the bytes are copied out into a string.
  return ftn_test::Bytes(w.bytes());
}

// A packed message by hand, for the shapes the writer refuses to make.
std::string RawMessage(std::string_view to, std::string_view from, std::string_view subject, std::string_view text,
                       std::uint16_t type = 2) {
  std::string m;
  // Words go out low byte first, as in the rest of the packet.
  auto word = [&](std::uint16_t v) {
    m.push_back(static_cast<char>(v & 0xFF));
    m.push_back(static_cast<char>(v >> 8));
  };
  word(type);
  // Origin node, destination node, origin net, destination net, attribute, cost. The nodes come
  // before the nets.
  for (std::uint16_t v : {1, 1, 250, 250, 0, 0}) word(v);
  // Nineteen characters and a NUL. The length is given because a view made from the bare literal
  // would stop before the NUL. The fixed part is then 2 + 12 + 20 = 34 bytes.
  m += std::string_view("25 Dec 26  13:23:51\0", 20);
  // The lengths are not checked, which lets a test build a name or subject that is too long for
  // the reader.
  for (std::string_view s : {to, from, subject, text}) {
    m += s;
    m.push_back('\0');
  }
  return m;
}

// Makes a packet without messages and keeps the header alone, so a test can put messages of its
// own behind it.
std::string HeaderBytes(const FtnPacketHeader& h = Header()) {
  std::string p = Packet(h, {});
  return p.substr(0, pkt::kHeaderSize);
}

// A zero word where the next message's type would stand ends the packet.
std::string EndWord() { return std::string(2, '\0'); }

// Builds the packet of the dump from its fields and compares all of it. The 228 bytes are 58 of
// header, 34 of fixed message part, 34 for the three names with their NULs, 100 of text with its
// NUL, and 2 for the end word.
TEST(FtnPacketWriterTest, ReproducesTheVerifiedCrashwriteDump) {
  FtnPacketHeader h = Header("2:250/1.5", "2:250/0");
  h.productCode = 0x00FE;
  h.revisionMajor = 1;
  h.revisionMinor = 7;
  FtnMessageHeader m = Message();
  // The dump is addressed to 2:250/0, so the message's node has to follow the packet header's.
  m.destNode = 0;

  FtnEchoFields echo;
  echo.area = "TEST";
  echo.msgIdAddress = Address("2:250/1.5");
  echo.msgIdSerial = 0x2e6e6700;
  // The dump has no TZUTC line, so the kludge must be left out for the bytes to match.
  echo.tzutc = false;
  echo.tear = "CrashWrite II/Linux 1.7";
  echo.originText = "Test";
  echo.originAddress = Address("2:250/1.5");
  std::array<char, 512> text;
  FtnTextBuilder b(text);
  // Begin puts the area line and the kludges, Line the body, End the tear and origin lines. The
  // calls have to come in this order to give the lines theirs.
  b.Begin(echo);
  b.Line("Hello");
  ASSERT_TRUE(b.End(echo));

  const std::string written = Packet(h, {{m, std::string(b.text())}});
  ASSERT_EQ(written.size(), 228u);
  // Comparing byte by byte makes a failure name the first offset that differs. The size check
  // before it keeps the index inside the dump.
  for (std::size_t i = 0; i < written.size(); ++i) {
    ASSERT_EQ(static_cast<std::uint8_t>(written[i]), static_cast<std::uint8_t>(kCrashwriteDump[i])) << "byte " << i;
  }
}

// The two addresses differ in zone, net, node and point, and the date has a different number in
// each part, so two fields that changed places would be noticed.
TEST(FtnPacketWriterTest, EveryHeaderFieldAtItsOffset) {
  FtnPacketHeader h = Header("3:1234/567.89", "4:2345/678.9");
  h.created = {2027, 3, 4, 5, 6, 7};
  h.password = "ABCDEFGH";
  h.productCode = 0x12FE;
  h.revisionMajor = 0x21;
  h.revisionMinor = 0x43;
  const std::string b = HeaderBytes(h);
  ASSERT_EQ(b.size(), 58u);
  // Month 3 is stored as 2. The zones appear twice, at 0x22 and again at 0x2E, because readers of
  // plain type 2 look in the first place.
  const struct {
    const char* name;
    std::size_t offset;
    std::uint16_t value;
  } words[] = {
      {"origNode", 0x00, 567},   {"destNode", 0x02, 678},   {"year", 0x04, 2027},      {"month, 0-11", 0x06, 2},
      {"day", 0x08, 4},          {"hour", 0x0A, 5},         {"minute", 0x0C, 6},       {"second", 0x0E, 7},
      {"baud", 0x10, 0},         {"packet type", 0x12, 2},  {"origNet", 0x14, 1234},   {"destNet", 0x16, 2345},
      {"qOrigZone", 0x22, 3},    {"qDestZone", 0x24, 4},    {"auxNet", 0x26, 0},       {"capValid", 0x28, 0x0100},
      {"capWord", 0x2C, 0x0001}, {"origZone", 0x2E, 3},     {"destZone", 0x30, 4},     {"origPoint", 0x32, 89},
      {"destPoint", 0x34, 9},    {"product data", 0x36, 0}, {"product data", 0x38, 0},
  };
  for (const auto& w : words) EXPECT_EQ(WordAt(b, w.offset), w.value) << w.name << " at " << w.offset;
  // The product code is split: 0x12FE puts FE at 0x18 and 12 at 0x2A. The revision bytes stand
  // beside them, so these four are checked as bytes and not as words.
  EXPECT_EQ(static_cast<std::uint8_t>(b[0x18]), 0xFE) << "product code, low byte";
  EXPECT_EQ(static_cast<std::uint8_t>(b[0x2A]), 0x12) << "product code, high byte";
  EXPECT_EQ(static_cast<std::uint8_t>(b[0x19]), 0x21) << "revision major";
  EXPECT_EQ(static_cast<std::uint8_t>(b[0x2B]), 0x43) << "revision minor";
  // All eight bytes are used, so a reader must stop at the end of the field and not look for a
  // NUL.
  EXPECT_EQ(b.substr(0x1A, 8), "ABCDEFGH") << "an 8-byte password has no NUL";
  EXPECT_EQ(b.substr(0x28, 2), std::string("\x00\x01", 2)) << "capValid is capWord with its bytes swapped";
}

// There are two ways to write a point's origin. One keeps the real net in origNet; the other puts
// 0xFFFF there and moves the real net to auxNet. The point number stands at 0x32 in the first
// form, and the node is the boss's in both.
TEST(FtnPacketWriterTest, PointForms) {
  FtnPacketHeader h = Header("2:250/1.5", "2:250/1");
  h.pointForm = FtnPointForm::kRealNet;
  std::string b = HeaderBytes(h);
  EXPECT_EQ(WordAt(b, 0x14), 250) << "FSC-0039: the boss's net";
  EXPECT_EQ(WordAt(b, 0x26), 0) << "FSC-0039: auxNet 0";
  EXPECT_EQ(WordAt(b, 0x32), 5);

  h.pointForm = FtnPointForm::kAuxNet;
  b = HeaderBytes(h);
  EXPECT_EQ(WordAt(b, 0x14), 0xFFFF) << "FSC-0048: net -1";
  EXPECT_EQ(WordAt(b, 0x26), 250) << "FSC-0048: the real net in auxNet";
  EXPECT_EQ(WordAt(b, 0x00), 1) << "origNode stays the boss's node";

  h = Header("2:250/1", "2:250/2");
  // The form is asked for, but an origin without a point has nothing to mark, so the header comes
  // out as in the other form.
  h.pointForm = FtnPointForm::kAuxNet;
  b = HeaderBytes(h);
  EXPECT_EQ(WordAt(b, 0x14), 250) << "a node is no point: its net is its own in either form";
  EXPECT_EQ(WordAt(b, 0x26), 0);
}

TEST(FtnPacketWriterTest, PasswordIsNulPadded) {
  // The expected fields are strings of a given length, since a plain literal would end at its
  // first NUL.
  const struct {
    std::string_view password;
    std::string field;
  } cases[] = {
      {"", std::string(8, '\0')},
      {"a", std::string("a\0\0\0\0\0\0\0", 8)},
      {"secret", std::string("secret\0\0", 8)},
      {"12345678", "12345678"},
  };
  for (const auto& c : cases) {
    FtnPacketHeader h = Header();
    h.password = c.password;
    EXPECT_EQ(HeaderBytes(h).substr(0x1A, 8), c.field) << c.password;
  }
}

TEST(FtnPacketWriterTest, MessageLayout) {
  FtnMessageHeader m = Message("To Name", "From Name", "Subject line");
  // Each byte of the four words is different, so both the order of the fields and the order of the
  // bytes inside them show.
  m.origNode = 0x0102;
  m.destNode = 0x0304;
  m.origNet = 0x0506;
  m.destNet = 0x0708;
  // All bits are set so that the mask shows: the bits outside it must be cleared in the packet.
  m.attribute = 0xFFFF;
  m.cost = 9;
  const std::string p = Packet(Header(), {{m, "Text\r"}});
  const std::string msg = p.substr(pkt::kHeaderSize);
  EXPECT_EQ(WordAt(msg, 0x00), 2);
  EXPECT_EQ(WordAt(msg, 0x02), 0x0102);
  EXPECT_EQ(WordAt(msg, 0x04), 0x0304);
  EXPECT_EQ(WordAt(msg, 0x06), 0x0506);
  EXPECT_EQ(WordAt(msg, 0x08), 0x0708);
  EXPECT_EQ(WordAt(msg, 0x0A), pkt::kAttrPackedMask) << "only the bits a packer keeps";
  EXPECT_EQ(WordAt(msg, 0x0C), 9);
  EXPECT_EQ(msg.substr(0x0E, 20), std::string("25 Dec 26  13:23:51\0", 20));
  // The variable part starts at 0x22, after the 34 fixed bytes. The 39 bytes are 8 + 10 + 13 for
  // the names and subject, 6 for the text, and 2 for the end word. Of the last three NULs the
  // first therefore still belongs to the text.
  EXPECT_EQ(msg.substr(0x22), std::string("To Name\0From Name\0Subject line\0Text\r\0\0\0", 39));
}

TEST(FtnPacketWriterTest, RefusesWhatWouldBreakThePacket) {
  // Each pair is the longest length that fits and one more: 35 and a NUL fill a name's 36 bytes,
  // 71 and a NUL the subject's 72.
  const std::string name35(35, 'n'), name36(36, 'n'), subject71(71, 's'), subject72(72, 's');
  const struct {
    const char* name;
    FtnMessageHeader message;
    std::string text;
    bool ok;
  } cases[] = {
      {"names at their limit", Message(name35, name35, subject71), "x", true},
      {"to name too long", Message(name36), "x", false},
      {"from name too long", Message("IBBS1LINE", name36), "x", false},
      {"subject too long", Message("IBBS1LINE", "Sysop", subject72), "x", false},
      {"NUL in a name", Message(std::string_view("a\0b", 3)), "x", false},
      {"NUL in the text", Message(), std::string("a\0b", 3), false},
      {"impossible date",
       [] {
         FtnMessageHeader m = Message();
         m.written.day = 32;
         return m;
       }(),
       "x", false},
  };
  for (const auto& c : cases) {
    std::array<std::uint8_t, 1024> buffer;
    FtnPacketWriter w(buffer);
    ASSERT_TRUE(w.Begin(Header()));
    EXPECT_EQ(w.Add(c.message, c.text), c.ok) << c.name;
    // The refusal sticks. A caller may ignore what Add returns and ask Finish alone, and still
    // learns that there is no packet to send.
    EXPECT_EQ(w.Finish(), c.ok) << c.name << ": a failed writer stays failed";
  }
  std::array<std::uint8_t, 1024> buffer;
  FtnPacketHeader h = Header();
  h.password = "123456789";
  EXPECT_FALSE(FtnPacketWriter(buffer).Begin(h)) << "a password over 8 bytes";
  h = Header();
  h.created.month = 0;
  // Months count from 1 in FtnDateTime and from 0 in the packet, so a month of 0 would have no
  // value to store.
  EXPECT_FALSE(FtnPacketWriter(buffer).Begin(h)) << "month 0";
  FtnPacketWriter early(buffer);
  // The writer keeps track of its stage as well as of the room left: Add is refused before Begin
  // and, as checked below, after Finish.
  EXPECT_FALSE(early.Add(Message(), "x")) << "a message before the header";
  FtnPacketWriter late(buffer);
  late.Begin(Header());
  late.Finish();
  EXPECT_FALSE(late.Add(Message(), "x")) << "a message after the end";
}

TEST(FtnPacketWriterTest, ABufferTooSmallMakesNoPacket) {
  const std::string whole = Packet(Header(), {{Message(), "Hello\r"}});
  // Goes through each size short of the whole, so the room runs out once at every byte: in the
  // header, in the fixed part, inside a string and in the end word.
  for (std::size_t size = 0; size < whole.size(); ++size) {
    std::vector<std::uint8_t> buffer(size);
    FtnPacketWriter w(buffer);
    // What Begin and Add return is ignored on purpose: Finish and ok() alone have to tell that
    // something did not fit.
    w.Begin(Header());
    w.Add(Message(), "Hello\r");
    ASSERT_FALSE(w.Finish()) << size;
    ASSERT_FALSE(w.ok());
  }
  // With exactly the packet's length it succeeds, so the writer needs no spare byte beyond its end
  // word.
  std::vector<std::uint8_t> exact(whole.size());
  FtnPacketWriter w(exact);
  w.Begin(Header());
  w.Add(Message(), "Hello\r");
  EXPECT_TRUE(w.Finish());
  EXPECT_EQ(ftn_test::Bytes(w.bytes()), whole);
}

// ---- Reader --------------------------------------------------------------------

TEST(FtnPacketReaderTest, ReadsTheVerifiedDump) {
  const auto p = ReadAll(kCrashwriteDump);
  ASSERT_EQ(p.header, FtnHeaderResult::kOk);
  EXPECT_EQ(p.info.orig, Address("2:250/1.5"));
  EXPECT_EQ(p.info.dest, Address("2:250/0"));
  EXPECT_TRUE(p.info.type2Plus);
  EXPECT_FALSE(p.info.auxNetPoint);
  EXPECT_TRUE(p.info.createdValid);
  EXPECT_EQ(p.info.created, kChristmas);
  EXPECT_EQ(p.info.Password(), "SECRET");
  EXPECT_EQ(p.info.productCode, 0x00FE);
  EXPECT_EQ(p.info.revisionMajor, 1);
  EXPECT_EQ(p.info.revisionMinor, 7);
  ASSERT_EQ(p.messages.size(), 1u);
  const auto& m = p.messages[0];
  EXPECT_EQ(m.origNode, 1);
  EXPECT_EQ(m.destNode, 0);
  EXPECT_EQ(m.origNet, 250);
  EXPECT_EQ(m.destNet, 250);
  EXPECT_EQ(m.dateTime, "25 Dec 26  13:23:51");
  EXPECT_TRUE(m.writtenValid);
  EXPECT_EQ(m.written, kChristmas);
  EXPECT_EQ(m.toName, "IBBS1LINE");
  EXPECT_EQ(m.fromName, "Sysop");
  EXPECT_EQ(m.subject, "InterBBS Oneliner");
  EXPECT_EQ(
      m.text,
      "AREA:TEST\r\x01MSGID: 2:250/1.5 2e6e6700\rHello\r--- CrashWrite II/Linux 1.7\r * Origin: Test (2:250/1.5)\r");
  // The offset counts from the start of the packet and points at the message's type word, here
  // directly behind the 58-byte header.
  EXPECT_EQ(m.offset, 58u);
  EXPECT_EQ(p.last, FtnNext::kEnd);
  EXPECT_FALSE(p.damaged);
}

TEST(FtnPacketReaderTest, RoundTripsWhatTheWriterMakes) {
  FtnMessageHeader a = Message("IBBS1LINE", "Alice", "InterBBS Oneliner");
  // This bit is among those the writer keeps, so it has to survive both ways.
  a.attribute = pkt::kAttrPrivate;
  // An empty subject and an empty text put NULs next to each other, and the reader must not take
  // them for the end word.
  FtnMessageHeader b = Message("All", "Bob", "");
  b.written = {2027, 1, 2, 3, 4, 5};
  const auto p = ReadAll(Packet(Header("2:250/1.5", "2:250/1"), {{a, "one\r"}, {b, ""}}));
  ASSERT_EQ(p.header, FtnHeaderResult::kOk);
  EXPECT_EQ(p.info.orig, Address("2:250/1.5"));
  EXPECT_EQ(p.info.dest, Address("2:250/1"));
  ASSERT_EQ(p.messages.size(), 2u);
  EXPECT_EQ(p.messages[0].fromName, "Alice");
  EXPECT_EQ(p.messages[0].attribute, pkt::kAttrPrivate);
  EXPECT_EQ(p.messages[0].text, "one\r");
  EXPECT_EQ(p.messages[1].fromName, "Bob");
  EXPECT_EQ(p.messages[1].subject, "");
  EXPECT_EQ(p.messages[1].text, "") << "an empty text is a message too";
  EXPECT_EQ(p.messages[1].written, b.written);
  EXPECT_EQ(p.last, FtnNext::kEnd);
}

// The reader undoes both forms to the same address, with the net taken from auxNet where origNet
// is 0xFFFF. The flag auxNetPoint says which form was met.
TEST(FtnPacketReaderTest, TakesBothPointForms) {
  for (FtnPointForm form : {FtnPointForm::kRealNet, FtnPointForm::kAuxNet}) {
    FtnPacketHeader h = Header("2:250/1.5", "2:250/1");
    h.pointForm = form;
    const auto p = ReadAll(Packet(h, {}));
    ASSERT_EQ(p.header, FtnHeaderResult::kOk);
    EXPECT_EQ(p.info.orig, Address("2:250/1.5")) << static_cast<int>(form);
    EXPECT_EQ(p.info.auxNetPoint, form == FtnPointForm::kAuxNet);
  }
}

TEST(FtnPacketReaderTest, TellsTwoPlusFromPlainTypeTwo) {
  // A header counts as 2+ when capValid is capWord with its bytes swapped and bit 0 of capWord is
  // set. Thus 0x0300 with 0x0003 passes, while 0x0200 with 0x0002 matches but lacks the bit.
  const struct {
    const char* name;
    std::uint16_t capValid, capWord;
    bool plus;
  } cases[] = {
      {"2+: capValid swapped", 0x0100, 0x0001, true}, {"capValid not swapped", 0x0001, 0x0001, false},
      {"no capability", 0x0000, 0x0000, false},       {"swapped, but bit 0 clear", 0x0200, 0x0002, false},
      {"swapped, more bits", 0x0300, 0x0003, true},
  };
  for (const auto& c : cases) {
    // The two ends have different zones, so a zone read from the wrong side shows. Both are
    // points, so a plain type 2 header shows by losing them.
    std::string b = Packet(Header("2:250/1.5", "3:251/2.4"), {});
    b[0x28] = static_cast<char>(c.capValid & 0xFF);
    b[0x29] = static_cast<char>(c.capValid >> 8);
    b[0x2C] = static_cast<char>(c.capWord & 0xFF);
    b[0x2D] = static_cast<char>(c.capWord >> 8);
    const auto p = ReadAll(b);
    ASSERT_EQ(p.header, FtnHeaderResult::kOk) << c.name;
    EXPECT_EQ(p.info.type2Plus, c.plus) << c.name;
    if (c.plus) {
      EXPECT_EQ(p.info.orig, Address("2:250/1.5")) << c.name;
      EXPECT_EQ(p.info.dest, Address("3:251/2.4")) << c.name;
    } else {
      // Plain type 2: the zones from their older place, no points.
      EXPECT_EQ(p.info.orig, Address("2:250/1")) << c.name;
      EXPECT_EQ(p.info.dest, Address("3:251/2")) << c.name;
    }
  }
}

TEST(FtnPacketReaderTest, TwoPlusWithoutItsZonesFallsBackToTheOldCopy) {
  std::string b = Packet(Header("2:250/1", "2:250/2"), {});
  // Clears both zone words at 0x2E and 0x30 and leaves the copies at 0x22 and 0x24. A zone of 0
  // there sends the reader to the copies.
  b[0x2E] = b[0x2F] = b[0x30] = b[0x31] = 0;
  const auto p = ReadAll(b);
  EXPECT_EQ(p.info.orig.zone, 2);
  EXPECT_EQ(p.info.dest.zone, 2);
}

TEST(FtnPacketReaderTest, RefusesWhatIsNoPacket) {
  const std::string good = Packet(Header(), {});
  std::string type1 = good;
  type1[0x12] = 1;
  std::string type0x0200 = good;
  // The bytes 00 02 read low byte first make 0x0200, a 2 stored the wrong way round, which must
  // not pass as type 2.
  type0x0200[0x12] = 0;
  type0x0200[0x13] = 2;
  const struct {
    const char* name;
    std::string bytes;
    FtnHeaderResult want;
  } cases[] = {
      {"empty", "", FtnHeaderResult::kShort},
      {"57 bytes", good.substr(0, 57), FtnHeaderResult::kShort},
      {"type 1", type1, FtnHeaderResult::kNotType2},
      {"type word the wrong way round", type0x0200, FtnHeaderResult::kNotType2},
      {"text", std::string(100, 'x'), FtnHeaderResult::kNotType2},
  };
  for (const auto& c : cases) {
    const auto p = ReadAll(c.bytes);
    EXPECT_EQ(p.header, c.want) << c.name;
    EXPECT_TRUE(p.damaged) << c.name;
  }
}

TEST(FtnPacketReaderTest, NeverTrustsTheHeaderDate) {
  std::string b = Packet(Header(), {});
  b[0x06] = 12;  // month 13
  const auto p = ReadAll(b);
  // A date that makes no sense costs the date alone. The packet is still read, and the caller has
  // createdValid to ask before using created.
  ASSERT_EQ(p.header, FtnHeaderResult::kOk);
  EXPECT_FALSE(p.info.createdValid);
}

TEST(FtnPacketReaderTest, MessageDatesInAnyForm) {
  const struct {
    const char* name;
    std::string field;
    bool valid;
    FtnDateTime want;
  } cases[] = {
      {"FTS-0001", std::string("25 Dec 26  13:23:51\0", 20), true, kChristmas},
      {"SEAdog", std::string("Fri 25 Dec 26 13:23\0\0", 20), true, {2026, 12, 25, 13, 23, 0}},
      {"garbage", std::string("yesterday, at noon!\0", 20), false, {}},
      {"no NUL in 20 bytes", std::string(20, '9'), false, {}},
      {"all NULs", std::string(20, '\0'), false, {}},
  };
  for (const auto& c : cases) {
    std::string m = RawMessage("All", "Sysop", "Hi", "text\r");
    // The replacement is exactly as long as the field, so the names behind it keep their places.
    m.replace(pkt::kMsgDateTime, 20, c.field);
    const auto p = ReadAll(HeaderBytes() + m + EndWord());
    ASSERT_EQ(p.messages.size(), 1u) << c.name << ": a bad date does not lose the message";
    EXPECT_EQ(p.messages[0].writtenValid, c.valid) << c.name;
    // For a field that cannot be parsed the date comes back as an empty value, not as one partly
    // filled. The form with a weekday has no seconds, and they read as 0.
    EXPECT_EQ(p.messages[0].written, c.want) << c.name;
    // With no NUL in the field the text has to stop at its 20 bytes and must not run on into the
    // To name.
    EXPECT_LE(p.messages[0].dateTime.size(), 20u) << c.name;
  }
}

// The packet cut after each of its bytes: never a crash, never a cut
// message taken, every whole one taken, the damage reported where it starts.
TEST(FtnPacketReaderTest, TruncatedAtEveryOffset) {
  // Two texts that differ, so that each can be found in the packet and so that one message
  // returned in place of the other would show.
  const std::string first = "AREA:TAVRELWALL\rAuthor: Alice\rSource: Board A\rOneliner: first\r";
  const std::string second = "AREA:TAVRELWALL\rAuthor: Bob\rSource: Board B\rOneliner: second\r";
  const std::string whole = Packet(Header(), {{Message(), first}, {Message("IBBS1LINE", "Bob"), second}});
  // Where each message ends (one past its text's NUL).
  const std::size_t end1 = whole.find(first) + first.size() + 1;
  const std::size_t end2 = whole.find(second) + second.size() + 1;
  // Nothing but the end word follows the second text. If this did not hold, the offsets expected
  // below would be wrong.
  ASSERT_EQ(end2 + 2, whole.size());
  // Small chunks make the source deliver less than the reader wants, so every cut is also tried
  // with fields that arrive in pieces.
  for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, SIZE_MAX}) {
    // The last round leaves the packet whole and is the one that must end without damage.
    for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
      const auto p = ReadAll(std::string_view(whole).substr(0, cut), kFtnReaderWindow, chunk);
      if (cut < pkt::kHeaderSize) {
        ASSERT_EQ(p.header, FtnHeaderResult::kShort) << cut;
        continue;
      }
      ASSERT_EQ(p.header, FtnHeaderResult::kOk) << cut;
      // A message counts from the byte on at which its text's NUL is present. One byte less and it
      // must not be handed out, even though all its words are there.
      const std::size_t whole_messages = cut >= end2 ? 2 : cut >= end1 ? 1 : 0;
      ASSERT_EQ(p.messages.size(), whole_messages) << "cut at " << cut << ", chunk " << chunk;
      if (whole_messages >= 1) {
        ASSERT_EQ(p.messages[0].text, first) << cut;
      }
      if (whole_messages == 2) {
        ASSERT_EQ(p.messages[1].text, second) << cut;
      }
      if (cut == whole.size()) {
        ASSERT_EQ(p.last, FtnNext::kEnd);
        ASSERT_FALSE(p.damaged);
      } else {
        ASSERT_EQ(p.last, FtnNext::kTruncated) << cut;
        ASSERT_TRUE(p.damaged) << cut;
        // Damage is reported where the unfinished piece begins, not where the bytes run out. A cut
        // in the middle of the second message gives end1, and one that leaves a single byte of the
        // end word gives end2.
        const std::size_t damage = whole_messages == 2 ? end2 : whole_messages == 1 ? end1 : pkt::kHeaderSize;
        ASSERT_EQ(p.damageOffset, damage) << cut;
      }
    }
  }
}

TEST(FtnPacketReaderTest, AStrangeMessageTypeEndsTheReading) {
  // The third message is well formed, but it stands behind one of type 3. Reading stops at that
  // one, so neither is taken.
  const std::string bytes = HeaderBytes() + RawMessage("All", "A", "s", "one\r") +
                            RawMessage("All", "B", "s", "two\r", 3) + RawMessage("All", "C", "s", "three\r") +
                            EndWord();
  const auto p = ReadAll(bytes);
  ASSERT_EQ(p.messages.size(), 1u);
  EXPECT_EQ(p.last, FtnNext::kMalformed);
  EXPECT_TRUE(p.damaged);
  // The place is the start of the type 3 message, directly behind the one that was taken.
  EXPECT_EQ(p.damageOffset, pkt::kHeaderSize + RawMessage("All", "A", "s", "one\r").size());
}

TEST(FtnPacketReaderTest, OversizeMessagesAreSkippedAndCounted) {
  const std::size_t window = 1024;
  // The limit allows for the longest names: 2 * 36 + 72 for the strings and 1 for the text's NUL
  // come off the window besides the fixed part. It holds for short names too, so whether a text
  // fits does not depend on who wrote it.
  const std::size_t limit = window - (pkt::kMsgFixedSize + 2 * 36 + 72 + 1);
  // 36 characters without the NUL, one more than the field takes with it.
  const std::string name36(36, 'n');
  const std::string subject72(72, 's');
  const struct {
    const char* name;
    std::string message;
  } cases[] = {
      {"to name of 36 bytes", RawMessage(name36, "A", "s", "x\r")},
      {"from name of 36 bytes", RawMessage("All", name36, "s", "x\r")},
      {"subject of 72 bytes", RawMessage("All", "A", subject72, "x\r")},
      {"text one over the limit", RawMessage("All", "A", "s", std::string(limit + 1, 't'))},
      {"text far over the window", RawMessage("All", "A", "s", std::string(10 * window, 't'))},
  };
  for (const auto& c : cases) {
    // The odd message stands between two good ones. Getting the last one shows that the reader
    // found the end of what it skipped, even where the text is ten windows long.
    const std::string bytes = HeaderBytes() + RawMessage("All", "First", "s", "one\r") + c.message +
                              RawMessage("All", "Last", "s", "three\r") + EndWord();
    for (std::size_t chunk : {std::size_t{3}, SIZE_MAX}) {
      const auto p = ReadAll(bytes, window, chunk);
      ASSERT_EQ(p.messages.size(), 2u) << c.name;
      EXPECT_EQ(p.messages[0].fromName, "First") << c.name;
      EXPECT_EQ(p.messages[1].fromName, "Last") << c.name;
      // Skipping is counted apart from damage: the packet still ends with kEnd and damaged stays
      // false.
      EXPECT_EQ(p.oversize, 1u) << c.name;
      EXPECT_EQ(p.last, FtnNext::kEnd) << c.name;
      EXPECT_FALSE(p.damaged) << c.name;
    }
  }
  // At the limits exactly, the message is taken.
  const std::string fits =
      HeaderBytes() +
      RawMessage(std::string(35, 'n'), std::string(35, 'f'), std::string(71, 's'), std::string(limit, 't')) + EndWord();
  const auto p = ReadAll(fits, window, 5);
  ASSERT_EQ(p.messages.size(), 1u);
  EXPECT_EQ(p.messages[0].text.size(), limit);
  EXPECT_EQ(p.oversize, 0u);
}

TEST(FtnPacketReaderTest, AnOversizeMessageCutShortIsDamage) {
  // A type word of 2 and 40 more bytes cover the 34 fixed ones and 8 of the To name, which has no
  // NUL. The bytes run out while its end is still being looked for, and that is reported as
  // truncation and not as an oversize message.
  const std::string bytes =
      HeaderBytes() + RawMessage("All", "First", "s", "one\r") + std::string("\x02\x00", 2) + std::string(40, 'x');
  const auto p = ReadAll(bytes);
  ASSERT_EQ(p.messages.size(), 1u);
  EXPECT_EQ(p.last, FtnNext::kTruncated);
}

TEST(FtnPacketReaderTest, ASmallWindowReadsWhatALargeOneReads) {
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) names.push_back("Poster " + std::to_string(i));
  std::vector<std::pair<FtnMessageHeader, std::string>> messages;
  for (int i = 0; i < 40; ++i) {
    // The text lengths grow by 7, from 1 to 274 characters, so messages of many sizes meet the end
    // of the small window at changing places.
    messages.push_back({Message("All", names[static_cast<std::size_t>(i)]),
                        std::string(static_cast<std::size_t>(i * 7), static_cast<char>('a' + i % 26)) + "\r"});
  }
  const std::string bytes = Packet(Header(), messages);
  const auto large = ReadAll(bytes);
  // The smallest window the reader accepts, filled 13 bytes at a time, so it has to be refilled
  // many times over the 40 messages.
  const auto small = ReadAll(bytes, kFtnReaderMinWindow, 13);
  ASSERT_EQ(large.messages.size(), 40u);
  ASSERT_EQ(small.messages.size(), 40u);
  for (std::size_t i = 0; i < 40; ++i) {
    EXPECT_EQ(small.messages[i].fromName, large.messages[i].fromName);
    EXPECT_EQ(small.messages[i].text, large.messages[i].text);
    // The offsets must count from the start of the packet, however often the window has moved on.
    EXPECT_EQ(small.messages[i].offset, large.messages[i].offset);
  }
  EXPECT_EQ(small.last, FtnNext::kEnd);
}

TEST(FtnPacketReaderTest, BytesAfterTheEndWordAreNotRead) {
  // A good message behind the end word is passed over, and its presence is not reported as damage.
  const std::string bytes = Packet(Header(), {{Message(), "one\r"}}) + RawMessage("All", "After", "s", "x\r");
  const auto p = ReadAll(bytes);
  EXPECT_EQ(p.messages.size(), 1u);
  EXPECT_EQ(p.last, FtnNext::kEnd);
  EXPECT_FALSE(p.damaged);
}

TEST(FtnPacketReaderTest, AWindowTooSmallIsSaid) {
  // One byte under the smallest window. The reader says so from ReadHeader, before it looks at the
  // packet, which is itself good.
  std::array<std::uint8_t, kFtnReaderMinWindow - 1> window;
  const std::string bytes = Packet(Header(), {});
  FtnMemorySource source(bytes);
  FtnPacketReader reader(source, window);
  FtnPacketInfo info;
  EXPECT_EQ(reader.ReadHeader(info), FtnHeaderResult::kWindowTooSmall);
  FtnMessage m;
  // After a refused header no message may come out, whichever of the other results Next gives.
  EXPECT_NE(reader.Next(m), FtnNext::kMessage);
}

TEST(FtnPacketReaderTest, MessagesOnlyAfterTheHeader) {
  std::array<std::uint8_t, kFtnReaderMinWindow> window;
  const std::string bytes = Packet(Header(), {{Message(), "one\r"}});
  FtnMemorySource source(bytes);
  FtnPacketReader reader(source, window);
  FtnMessage m;
  // Without ReadHeader the source still stands at the header's bytes. Next refuses with kMalformed
  // and does not read them as a message.
  EXPECT_EQ(reader.Next(m), FtnNext::kMalformed);
}

}  // namespace
