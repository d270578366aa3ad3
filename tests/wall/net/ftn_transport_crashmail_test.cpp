// The transport against the real crashmail: a one-liner sent by board B's
// point through FtnSendPacket, tossed by B's crashmail, carried to board A
// by binkd and tossed there, lands in A's outbound for A's point as a flow
// file and a packet; the door's unit finds it under the point's busy flag,
// reads it, and leaves the outbound as a mailer would. While the door holds
// the flag crashmail writes nothing for the point, and delivers once it is
// released.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "tests/support/ftn_boards.h"
#include "wall/net/ftn_echo.h"
#include "wall/net/ftn_oneliner.h"
#include "wall/net/ftn_transport.h"

namespace {

using Board = FtnBoards::Board;
constexpr Board kA = FtnBoards::kA;
constexpr Board kB = FtnBoards::kB;

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The door's packet on board b's point.
std::string PointPacket(const FtnBoards& boards, Board b, std::string_view comment, std::uint32_t serial) {
  FtnOnelinerPost post;
  post.author = "Bob";
  post.source = "Board B";
  post.comment = comment;
  post.point = boards.Point(b);
  post.boss = boards.Node(b);
  post.localTime = CivilTimeOf(static_cast<std::int64_t>(std::time(nullptr)));
  post.serial = serial;
  post.area = FtnBoards::kArea;
  post.password = boards.PointPassword(b);
  post.originText = post.source;
  post.tear = "Tavrel Wall";
  std::array<std::uint8_t, kOnelinerPacketMax> buffer;
  std::size_t size = 0;
  EXPECT_TRUE(FtnWriteOnelinerPacket(post, buffer, size));
  return std::string(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(size));
}

struct Taken {
  FtnNext last = FtnNext::kMalformed;
  FtnAddress dest;
  int oneliners = 0;
  std::string author;
  std::string text;
};

// One packet of the point's mail as the door reads it: through the file
// source, message by message, each taken as a one-liner.
Taken ReadOneliners(const ShortString& path) {
  static std::array<std::uint8_t, kFtnReaderWindow> window;
  Taken taken;
  FtnFileSource source;
  if (source.Open(path) != 0) return taken;
  FtnPacketReader reader(source, window);
  FtnPacketInfo info;
  if (reader.ReadHeader(info) != FtnHeaderResult::kOk) return taken;
  taken.dest = info.dest;
  FtnMessage m;
  while ((taken.last = reader.Next(m)) == FtnNext::kMessage) {
    FtnEchoInfo echo;
    FtnParseEcho(m, echo);
    FtnOneliner oneliner;
    if (FtnReadOneliner(m, echo, oneliner) != FtnOnelinerResult::kOk) continue;
    ++taken.oneliners;
    taken.author = std::string(oneliner.author.view());
    taken.text = std::string(oneliner.text.view());
  }
  return taken;
}

class FtnTransportCrashmailTest : public FtnBoardsTest {
 protected:
  void SetUp() override {
    FtnBoardsTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(FtnPointOutboundOf(boards_->Root(kA) + "/outbound", boards_->Point(kA), 0, where_));
    dos_io_result();
  }
  void TearDown() override { EXPECT_EQ(dos_io_result(), 0); }

  // A post on B's point, through B's tosser and the mailer to A's tosser.
  void PostFromB(std::string_view comment, std::uint32_t serial) {
    FtnBoards& b = *boards_;
    const std::string packet = PointPacket(b, kB, comment, serial);
    const FtnSent sent = FtnSendPacket(std::span(reinterpret_cast<const std::uint8_t*>(packet.data()), packet.size()),
                                       serial, b.Root(kB) + "/inbound", b.Root(kB) + "/queue");
    ASSERT_EQ(sent.result, FtnSendResult::kInbound) << sent.inboundError;
    ASSERT_EQ(b.Toss(kB), 0) << b.Dump();
    ASSERT_NE(b.LastTossLog(kB).find(" / pw"), std::string::npos) << b.LastTossLog(kB);
    ASSERT_EQ(b.Poll(kB, kA), 0) << b.Dump();
    ASSERT_EQ(b.Toss(kA), 0) << b.Dump();
  }

  std::string Flow() const { return std::string(where_.base.view()) + ".flo"; }

  // The visit the door makes: the flag, the flow files, each packet read
  // and taken, the lines carried out, the flag released.
  Taken Visit(FtnFlowFinish& done) {
    FtnBusyFlag flag;
    EXPECT_EQ(FtnTakeBusy(where_, flag), FtnBusyResult::kTaken);
    const FtnFlowScan scan = mail_.Scan(where_, flag);
    EXPECT_EQ(scan.dosError, 0);
    EXPECT_EQ(scan.packets, 1u);
    EXPECT_EQ(scan.others, 0u);
    Taken taken;
    for (std::size_t i = 0; i < mail_.size(); ++i) {
      const FtnFlowEntry& e = mail_.entry(i);
      // crashmail names its packets for a point with "^" and their full
      // path, in the normal flavour's flow file.
      EXPECT_EQ(e.kind, FtnFlowKind::kPacket);
      EXPECT_EQ(e.prefix, FtnFlowPrefix::kDelete);
      EXPECT_EQ(e.flavour, 'f');
      EXPECT_EQ(e.path.view().substr(0, boards_->Root(kA).size() + 9), boards_->Root(kA) + "/packets/");
      taken = ReadOneliners(e.path);
      mail_.Mark(i, taken.last == FtnNext::kEnd ? FtnPacketFate::kTaken : FtnPacketFate::kDamaged);
    }
    done = mail_.Finish();
    EXPECT_EQ(FtnReleaseBusy(flag), 0);
    return taken;
  }

  FtnPointOutbound where_;
  FtnPointMail mail_;
};

TEST_F(FtnTransportCrashmailTest, ThePointsMailFromTheRealTosserIsTakenAsAMailerTakesIt) {
  FtnBoards& b = *boards_;
  PostFromB("Over the loopback to the other wall", 0x3c000001);

  // What crashmail wrote: one line, "^", the packet's full path, LF.
  const std::optional<std::string> flow = ReadFile(Flow());
  ASSERT_TRUE(flow.has_value()) << b.Dump();
  const std::string packets = b.Root(kA) + "/packets/";
  EXPECT_EQ(flow->substr(0, packets.size() + 1), "^" + packets);
  EXPECT_EQ(flow->size(), packets.size() + 1 + 12 + 1);
  EXPECT_EQ(flow->substr(flow->size() - 5), ".pkt\n");
  const std::string packet = flow->substr(1, flow->size() - 2);
  ASSERT_TRUE(Exists(packet));

  FtnFlowFinish done;
  const Taken taken = Visit(done);
  EXPECT_EQ(taken.last, FtnNext::kEnd);
  EXPECT_EQ(taken.dest, b.Point(kA));
  EXPECT_EQ(taken.oneliners, 1);
  EXPECT_EQ(taken.author, "Bob");
  EXPECT_EQ(taken.text, "Over the loopback to the other wall");
  EXPECT_EQ(done.deleted, 1u);
  EXPECT_EQ(done.flowRemoved, 1u);
  EXPECT_EQ(done.failures, 0u);
  // Nothing is left for the point: no packet, no flow file, no flag.
  EXPECT_FALSE(Exists(packet));
  EXPECT_FALSE(Exists(Flow()));
  EXPECT_FALSE(Exists(std::string(where_.base.view()) + ".bsy"));
}

TEST_F(FtnTransportCrashmailTest, WhileTheDoorHoldsTheFlagTheTosserWaits) {
  FtnBoards& b = *boards_;
  // The point's directory is the tosser's to make; the door's flag needs it.
  ASSERT_EQ(mkdir(std::string(where_.directory.view()).c_str(), 0755), 0);
  FtnBusyFlag flag;
  ASSERT_EQ(FtnTakeBusy(where_, flag), FtnBusyResult::kTaken);
  PostFromB("Held back a while", 0x3c000002);
  EXPECT_NE(b.LastTossLog(kA).find("node is busy"), std::string::npos) << b.LastTossLog(kA);
  EXPECT_FALSE(Exists(Flow()));
  // Another program finds the flag the door holds.
  FtnBusyFlag other;
  EXPECT_EQ(FtnTakeBusy(where_, other), FtnBusyResult::kBusy);
  EXPECT_EQ(FtnReleaseBusy(flag), 0);

  // The next run of the tosser delivers what it held back.
  ASSERT_EQ(b.Toss(kA), 0) << b.Dump();
  ASSERT_TRUE(Exists(Flow())) << b.LastTossLog(kA);
  FtnFlowFinish done;
  const Taken taken = Visit(done);
  EXPECT_EQ(taken.oneliners, 1);
  EXPECT_EQ(taken.text, "Held back a while");
  EXPECT_EQ(done.deleted, 1u);
  EXPECT_FALSE(Exists(Flow()));
}

}  // namespace
