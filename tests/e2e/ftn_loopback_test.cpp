// The FTN wire format against the real engine: a one-liner packet made by
// the door's writer on one board's point, tossed by crashmail, carried by
// binkd over loopback, tossed again on the other board and routed to that
// board's point, where the door's reader takes it. And what the engine does
// with a replay, a wrong password, another area and a cut packet.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ftn_boards.h"
#include "wall/net/ftn_echo.h"
#include "wall/net/ftn_oneliner.h"
#include "wall/net/ftn_packet.h"
#include "wall/net/ftn_packet_reader.h"

namespace {

using Board = FtnBoards::Board;

// A message as the door's reader takes it, copied out of the window.
struct Taken {
  FtnPacketInfo info;
  std::string text;
  std::string area;
  std::string msgId;
  FtnOnelinerResult result = FtnOnelinerResult::kNotOneliner;
  FtnOneliner oneliner;
};

// Every message of a packet, read by the door's reader.
std::vector<Taken> ReadPacket(const std::string& bytes, FtnNext* last = nullptr) {
  static std::array<std::uint8_t, kFtnReaderWindow> window;
  FtnMemorySource source(bytes);
  FtnPacketReader reader(source, window);
  std::vector<Taken> taken;
  FtnPacketInfo info;
  if (reader.ReadHeader(info) != FtnHeaderResult::kOk) return taken;
  FtnMessage m;
  FtnNext next;
  while ((next = reader.Next(m)) == FtnNext::kMessage) {
    Taken t;
    t.info = info;
    t.text = std::string(m.text);
    FtnEchoInfo echo;
    FtnParseEcho(m, echo);
    t.area = std::string(echo.area);
    t.msgId = std::string(echo.msgId);
    t.result = FtnReadOneliner(m, echo, t.oneliner);
    taken.push_back(std::move(t));
  }
  if (last != nullptr) *last = next;
  return taken;
}

// Whether one line of a log holds the pieces, in this order.
bool LogHas(const std::string& log, const std::vector<std::string>& pieces) {
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    std::size_t at = 0;
    bool all = true;
    for (const std::string& p : pieces) {
      at = line.find(p, at);
      if (at == std::string::npos) {
        all = false;
        break;
      }
      at += p.size();
    }
    if (all) return true;
  }
  return false;
}

// How many times a log holds a text.
int Occurrences(const std::string& log, const std::string& text) {
  int n = 0;
  for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++n;
  return n;
}

// The count crashmail's summary gives after a label ("Duplicate messages:").
int LogCount(const std::string& log, const std::string& label) {
  const std::size_t at = log.rfind(label);
  if (at == std::string::npos) return -1;
  return std::atoi(log.c_str() + at + label.size());
}

struct Post {
  std::string comment = "";
  std::uint32_t serial = 0;
  std::string area = std::string(FtnBoards::kArea);
  std::optional<std::string> password = std::nullopt;  // the point's own when not given
  FtnPointForm form = FtnPointForm::kRealNet;
};

// The door's packet: a one-liner from the board's point to its boss.
std::string PointPacket(const FtnBoards& boards, Board b, const Post& p) {
  FtnOnelinerPost post;
  post.author = b == FtnBoards::kA ? "Alice" : "Bob";
  post.source = b == FtnBoards::kA ? "Board A" : "Board B";
  post.comment = p.comment;
  post.point = boards.Point(b);
  post.boss = boards.Node(b);
  post.localTime = CivilTimeOf(static_cast<std::int64_t>(std::time(nullptr)));
  post.tzutcMinutes = 0;
  post.serial = p.serial;
  post.area = p.area;
  const std::string password = p.password.value_or(boards.PointPassword(b));
  post.password = password;
  post.originText = post.source;
  post.tear = "Tavrel Wall";
  post.pointForm = p.form;
  std::array<std::uint8_t, kOnelinerPacketMax> buffer;
  std::size_t size = 0;
  EXPECT_TRUE(FtnWriteOnelinerPacket(post, buffer, size));
  return std::string(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(size));
}

using FtnLoopbackTest = FtnBoardsTest;

struct Route {
  const char* name;
  Board from;
  FtnPointForm form;
};

void PrintTo(const Route& r, std::ostream* os) { *os << r.name; }

class FtnLoopbackRouteTest : public FtnLoopbackTest, public ::testing::WithParamInterface<Route> {};

// The whole round: the point's packet into its boss's inbound, a toss, a
// poll to the other board, a toss there, and the other board's point
// finding it in its outbound with the text as written.
TEST_P(FtnLoopbackRouteTest, APostReachesTheOtherBoardsPoint) {
  const Route& route = GetParam();
  const Board from = route.from;
  const Board to = FtnBoards::Other(from);
  FtnBoards& b = boards();
  const std::string packet = PointPacket(
      b, from, {.comment = "Hello from the other wall, over loopback", .serial = 0x1a2b3c01, .form = route.form});
  const std::vector<Taken> sent = ReadPacket(packet);
  ASSERT_EQ(sent.size(), 1u);

  b.WriteInbound(from, packet);
  ASSERT_EQ(b.Toss(from), 0) << b.Dump();
  // The point's packet counts as its link's in either point form: "pw"
  // says the link has a password (crashmail writes it for a wrong one too),
  // the import says it matched.
  const std::string pointText(FtnAddressText(b.Point(from)).view());
  EXPECT_TRUE(LogHas(b.LastTossLog(from), {"Tossing ", " from " + pointText + " ", " / pw"})) << b.LastTossLog(from);
  EXPECT_EQ(b.LastTossLog(from).find("Wrong password"), std::string::npos) << b.LastTossLog(from);
  EXPECT_EQ(b.AreaMessages(from, FtnBoards::kArea), 1);
  ASSERT_EQ(b.Queued(from, b.Node(to)).size(), 1u) << b.Dump();
  EXPECT_TRUE(b.PointPackets(from).empty()) << "nothing goes back to the point it came from";

  ASSERT_EQ(b.Poll(from, to), 0) << b.Dump();
  EXPECT_TRUE(b.Queued(from, b.Node(to)).empty()) << "the mailer sent it";
  ASSERT_EQ(b.Toss(to), 0) << b.Dump();
  EXPECT_EQ(b.AreaMessages(to, FtnBoards::kArea), 1);
  EXPECT_TRUE(b.Queued(to, b.Node(from)).empty()) << "nothing goes back to the board it came from";

  const std::vector<std::string> packets = b.ReadPointPackets(to);
  ASSERT_EQ(packets.size(), 1u) << b.Dump();
  FtnNext last;
  const std::vector<Taken> got = ReadPacket(packets[0], &last);
  EXPECT_EQ(last, FtnNext::kEnd);
  ASSERT_EQ(got.size(), 1u);
  const Taken& t = got[0];
  EXPECT_EQ(t.info.orig, b.Node(to));
  EXPECT_EQ(t.info.dest, b.Point(to));
  EXPECT_EQ(t.info.Password(), b.PointPassword(to));
  // The tosser adds SEEN-BY and PATH after the origin line and changes
  // nothing before it.
  EXPECT_EQ(t.text.substr(0, sent[0].text.size()), sent[0].text);
  EXPECT_NE(t.text.find("SEEN-BY: "), std::string::npos);
  EXPECT_EQ(t.area, FtnBoards::kArea);
  EXPECT_EQ(t.msgId, sent[0].msgId);
  EXPECT_FALSE(t.msgId.empty());
  ASSERT_EQ(t.result, FtnOnelinerResult::kOk);
  EXPECT_EQ(t.oneliner.author, sent[0].oneliner.author);
  EXPECT_EQ(t.oneliner.source, sent[0].oneliner.source);
  EXPECT_EQ(t.oneliner.text, "Hello from the other wall, over loopback");
}

INSTANTIATE_TEST_SUITE_P(FtnLoopback, FtnLoopbackRouteTest,
                         ::testing::Values(Route{"AToB", FtnBoards::kA, FtnPointForm::kRealNet},
                                           Route{"BToA", FtnBoards::kB, FtnPointForm::kRealNet},
                                           Route{"AToBAuxNetForm", FtnBoards::kA, FtnPointForm::kAuxNet}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FtnLoopbackTest, AReplayIsKilledAsADupe) {
  FtnBoards& b = boards();
  const std::string packet = PointPacket(b, FtnBoards::kA, {.comment = "Only once", .serial = 0x1a2b3c02});
  b.WriteInbound(FtnBoards::kA, packet);
  ASSERT_EQ(b.Toss(FtnBoards::kA), 0) << b.Dump();
  ASSERT_EQ(b.Poll(FtnBoards::kA, FtnBoards::kB), 0) << b.Dump();

  b.WriteInbound(FtnBoards::kA, packet);
  ASSERT_EQ(b.Toss(FtnBoards::kA), 0) << b.Dump();
  EXPECT_EQ(LogCount(b.LastTossLog(FtnBoards::kA), "Duplicate messages:"), 1) << b.LastTossLog(FtnBoards::kA);
  EXPECT_EQ(b.AreaMessages(FtnBoards::kA, FtnBoards::kArea), 1);
  EXPECT_TRUE(b.Queued(FtnBoards::kA, b.Node(FtnBoards::kB)).empty()) << "a dupe goes nowhere";

  ASSERT_EQ(b.Toss(FtnBoards::kB), 0) << b.Dump();
  std::size_t messages = 0;
  for (const std::string& p : b.ReadPointPackets(FtnBoards::kB)) messages += ReadPacket(p).size();
  EXPECT_EQ(messages, 1u);
}

// In either point form the tosser knows the point and checks its password.
TEST_F(FtnLoopbackTest, AWrongPasswordIsRenamedBad) {
  FtnBoards& b = boards();
  std::vector<std::string> bad;
  std::uint32_t serial = 0x1a2b3c03;
  for (FtnPointForm form : {FtnPointForm::kRealNet, FtnPointForm::kAuxNet}) {
    const std::string packet =
        PointPacket(b, FtnBoards::kA, {.comment = "Let me in", .serial = serial++, .password = "wrong", .form = form});
    bad.push_back(b.WriteInbound(FtnBoards::kA, packet) + ".bad");
  }
  ASSERT_EQ(b.Toss(FtnBoards::kA), 0) << b.Dump();
  const std::string& log = b.LastTossLog(FtnBoards::kA);
  EXPECT_EQ(Occurrences(log, "Wrong password"), 2) << log;
  EXPECT_EQ(b.InboundFiles(FtnBoards::kA), bad);
  EXPECT_EQ(b.AreaMessages(FtnBoards::kA, FtnBoards::kArea), 0);
  EXPECT_TRUE(b.Queued(FtnBoards::kA, b.Node(FtnBoards::kB)).empty());
}

TEST_F(FtnLoopbackTest, AnotherAreaGoesToBad) {
  FtnBoards& b = boards();
  b.WriteInbound(FtnBoards::kA,
                 PointPacket(b, FtnBoards::kA, {.comment = "Wrong echo", .serial = 0x1a2b3c04, .area = "OTHERWALL"}));
  ASSERT_EQ(b.Toss(FtnBoards::kA), 0) << b.Dump();
  EXPECT_NE(b.LastTossLog(FtnBoards::kA).find("Unknown area OTHERWALL"), std::string::npos)
      << b.LastTossLog(FtnBoards::kA);
  EXPECT_EQ(b.AreaMessages(FtnBoards::kA, "BAD"), 1);
  EXPECT_EQ(b.AreaMessages(FtnBoards::kA, FtnBoards::kArea), 0);
  EXPECT_TRUE(b.Queued(FtnBoards::kA, b.Node(FtnBoards::kB)).empty());
}

// A packet cut inside its second message: the tosser forwards the first
// and sets the file aside, and the door's reader, given the same bytes,
// takes exactly the same first message.
TEST_F(FtnLoopbackTest, ACutPacketGivesItsWholeMessagesOnBothSides) {
  FtnBoards& b = boards();
  const std::string one = PointPacket(b, FtnBoards::kA, {.comment = "First of two", .serial = 0x1a2b3c05});
  const std::string two = PointPacket(b, FtnBoards::kA, {.comment = "Second of two", .serial = 0x1a2b3c06});
  // Header and first message of one, the second message of two cut in its
  // text: 20 bytes before its end.
  const std::string joined = one.substr(0, one.size() - 2) + two.substr(ftn_pkt::kHeaderSize, two.size() - 2 - 58);
  const std::string cut = joined.substr(0, joined.size() - 20);
  FtnNext last;
  const std::vector<Taken> read = ReadPacket(cut, &last);
  EXPECT_EQ(last, FtnNext::kTruncated);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].oneliner.text, "First of two");

  const std::string name = b.WriteInbound(FtnBoards::kA, cut);
  ASSERT_EQ(b.Toss(FtnBoards::kA), 0) << b.Dump();
  EXPECT_EQ(b.InboundFiles(FtnBoards::kA), std::vector<std::string>{name + ".bad"}) << b.LastTossLog(FtnBoards::kA);
  EXPECT_EQ(b.AreaMessages(FtnBoards::kA, FtnBoards::kArea), 1);
  ASSERT_EQ(b.Poll(FtnBoards::kA, FtnBoards::kB), 0) << b.Dump();
  ASSERT_EQ(b.Toss(FtnBoards::kB), 0) << b.Dump();
  std::vector<std::string> texts;
  for (const std::string& p : b.ReadPointPackets(FtnBoards::kB)) {
    for (const Taken& t : ReadPacket(p)) texts.emplace_back(t.oneliner.text.view());
  }
  EXPECT_EQ(texts, std::vector<std::string>{"First of two"});
}

}  // namespace
