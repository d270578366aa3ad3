// One wall across two boards, through everything real: a caller posts on
// board A through the door, the door's packet goes into A's inbound,
// crashmail tosses it, binkd carries it over loopback, B's crashmail routes
// it to B's point, and tavrel-wallctl net import puts it on B's wall; and
// back. Then what the network may send that the wall must not take: a
// replay, a twit, a post dated ahead, another area, a message without
// Author, a cut packet.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/civil_time.h"
#include "tests/support/door_files.h"
#include "tests/support/door_run.h"
#include "tests/support/ftn_boards.h"
#include "tests/support/tool_run.h"
#include "wall/net/ftn_oneliner.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Board = FtnBoards::Board;

constexpr auto kShown = 10s;
constexpr auto kEnded = 10s;
constexpr const char* kBoardNames[] = {"Board A", "Board B"};
constexpr const char* kCallers[] = {"Alice", "Bob"};

std::string AddressText(const FtnAddress& a) { return std::string(FtnAddressText(a).view()); }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// Everything under a directory, for a failure message.
std::string Listing(const std::string& dir) {
  std::string out;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(dir, ec)) out += e.path().string() + "\n";
  return out;
}

class InterBbsTest : public FtnBoardsTest {
 protected:
  void SetUp() override {
    FtnBoardsTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    for (Board b : {FtnBoards::kA, FtnBoards::kB}) {
      walls_[b].emplace(WallFiles(b, ""));
    }
  }

  DoorDir& wall(Board b) { return *walls_[b]; }

  // The board's door as its point: the [net] section a sysop writes, the
  // password in a file only its owner reads.
  std::string NetSection(Board b, const std::string& extra) const {
    const FtnBoards& f = *boards_;
    return "[net]\npoint = \"" + AddressText(f.Point(b)) + "\"\nboss = \"" + AddressText(f.Node(b)) + "\"\narea = \"" +
           std::string(FtnBoards::kArea) + "\"\ninbound = \"" + f.Root(b) + "/inbound\"\noutbound = \"" + f.Root(b) +
           "/outbound\"\npassword_file = \"net.pw\"\nboard = \"" + kBoardNames[b] + "\"\n" + extra;
  }

  DoorFiles WallFiles(Board b, const std::string& extra) const {
    DoorSysCall call;
    call.name = kCallers[b];
    call.graphics = "NG";
    DoorFiles files{.drop = {{"door.sys", DoorSysFile(call)}}};
    files.settings = NetSection(b, extra);
    return files;
  }

  void WritePassword(const DoorDir& dir, Board b) {
    const std::string path = dir.dir.WriteFile("net.pw", boards_->PointPassword(b) + "\n");
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  }

  // The door run in the board's wall directory, on its settings there.
  void InTheWall(DoorRun& run, Board b) {
    WritePassword(wall(b), b);
    run.options.args = {run.dir.PathOf("door.cfg")};
    run.options.working_dir = wall(b).dir.path();
  }

  // A caller on the board's door says yes and types the comment.
  void Post(Board b, const std::string& comment, bool queued = false) {
    DoorRun run(WallFiles(b, ""));
    InTheWall(run, b);
    run.StartWithCaller();
    ASSERT_TRUE(run.caller.WaitForText("[Y/N]", kShown)) << run.Dumps();
    run.caller.Send("Y");
    ASSERT_TRUE(run.caller.WaitForText("Enter:", kShown)) << run.caller.Dump();
    run.caller.Send(comment + "\r");
    ASSERT_EQ(run.door->WaitForExit(kEnded), 0) << run.Dumps();
    EXPECT_EQ(wall(b).dir.Exists("wall.queue"), queued) << Listing(wall(b).dir.path()) << run.Dumps();
    if (queued) {
      EXPECT_NE(run.door->Dump().find("waits in wall.queue"), std::string::npos) << "the sysop is told\n"
                                                                                 << run.Dumps();
    }
  }

  ToolResult Import(Board b) {
    WritePassword(wall(b), b);
    return RunWallctl(wall(b).dir.path(), {"net", "import"});
  }

  // The echo from one board to the other: toss, poll, toss.
  void Carry(Board from) {
    FtnBoards& f = boards();
    const Board to = FtnBoards::Other(from);
    ASSERT_EQ(f.Toss(from), 0) << f.Dump();
    ASSERT_EQ(f.Poll(from, to), 0) << f.Dump();
    ASSERT_EQ(f.Toss(to), 0) << f.Dump();
  }

  std::string PointDir(Board b) const {
    const FtnAddress boss = boards_->Node(b);
    char name[32];
    std::snprintf(name, sizeof name, "%04x%04x.pnt", boss.net, boss.node);
    return boards_->Root(b) + "/outbound/" + name;
  }

  std::vector<std::string> WallLines(Board b) { return Lines(wall(b).dir.ReadFile("wall.dat").value_or("")); }

  std::array<std::optional<DoorDir>, 2> walls_;
};

// The post goes round: on A's wall at once, on B's after a poll and an
// import, then B's answer the other way, and the two walls the same line
// for line. Nothing goes out twice and nothing comes back.
TEST_F(InterBbsTest, APostReachesTheOtherWallAndTheWallsAgree) {
  FtnBoards& f = boards();
  Post(FtnBoards::kA, "Hello from board A");
  ASSERT_EQ(f.InboundFiles(FtnBoards::kA).size(), 1u) << "one packet for the tosser";
  EXPECT_EQ(WallLines(FtnBoards::kA).back(), "Hello from board A");

  Carry(FtnBoards::kA);
  ASSERT_EQ(f.PointPackets(FtnBoards::kB).size(), 1u) << f.Dump();
  ToolResult r = Import(FtnBoards::kB);
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("new 1 (on the wall 1)"), std::string::npos) << r.out;
  EXPECT_EQ(WallLines(FtnBoards::kB).back(), "Hello from board A");
  const std::string logB = wall(FtnBoards::kB).dir.ReadFile("user.log").value_or("");
  EXPECT_NE(logB.find("Alice (Board A) Entered"), std::string::npos) << logB;
  // The visit took the packet and left nothing behind: no flow file, no
  // busy flag, no packet.
  EXPECT_TRUE(f.PointPackets(FtnBoards::kB).empty()) << Listing(PointDir(FtnBoards::kB));
  EXPECT_FALSE(fs::exists(PointDir(FtnBoards::kB) + "/00000005.bsy")) << Listing(PointDir(FtnBoards::kB));
  EXPECT_TRUE(f.InboundFiles(FtnBoards::kB).empty()) << "an imported post is not sent on again";

  // The sysop's tool knows the line came from elsewhere.
  r = RunWallctl(wall(FtnBoards::kB).dir.path(), {"export", "--format", "json"});
  EXPECT_NE(r.out.find("\"text\": \"Hello from board A\", \"poster\": \"Alice\", \"time\": \"20"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\"origin\": \"" + AddressText(f.Point(FtnBoards::kA)) + "\", \"board\": \"Board A\"}\n]"),
            std::string::npos)
      << r.out;
  r = RunWallctl(wall(FtnBoards::kB).dir.path(), {"show"});
  EXPECT_NE(r.out.find("Hello from board A"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Alice (Board A)\n"), std::string::npos) << r.out;

  // A second import finds nothing and changes nothing.
  const std::string before = wall(FtnBoards::kB).dir.ReadFile("wall.dat").value_or("");
  r = Import(FtnBoards::kB);
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("packets 0"), std::string::npos) << r.out;
  EXPECT_EQ(wall(FtnBoards::kB).dir.ReadFile("wall.dat").value_or(""), before);

  Post(FtnBoards::kB, "And hello back from B");
  Carry(FtnBoards::kB);
  r = Import(FtnBoards::kA);
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("new 1 (on the wall 1)"), std::string::npos) << r.out;
  EXPECT_EQ(WallLines(FtnBoards::kA), WallLines(FtnBoards::kB)) << "both boards show the same wall, in order";
  std::vector<std::string> lines = WallLines(FtnBoards::kA);
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[9], "Hello from board A");
  EXPECT_EQ(lines[10], "And hello back from B");

  // Nothing echoed back: A's tosser sends nothing more on, and A's own post
  // never reaches A's point.
  ASSERT_EQ(f.Toss(FtnBoards::kA), 0);
  EXPECT_TRUE(f.Queued(FtnBoards::kA, f.Node(FtnBoards::kB)).empty()) << f.Dump();
  EXPECT_TRUE(f.PointPackets(FtnBoards::kA).empty()) << f.Dump();
  const std::string logA = wall(FtnBoards::kA).dir.ReadFile("user.log").value_or("");
  EXPECT_EQ(logA.find("Alice (Board A)"), std::string::npos) << "A's own post is not taken as another's\n" << logA;
}

// A packet as A's point would send it, with what a test wants changed.
struct Crafted {
  std::string author = "Carol";
  std::string comment;
  std::string area = std::string(FtnBoards::kArea);
  std::int64_t aheadSeconds = 0;
  std::uint32_t serial = 0;
  bool withoutAuthor = false;
};

std::string CraftedPacket(const FtnBoards& f, const Crafted& c) {
  FtnOnelinerPost post;
  post.author = c.author;
  post.source = kBoardNames[FtnBoards::kA];
  post.comment = c.comment;
  post.point = f.Point(FtnBoards::kA);
  post.boss = f.Node(FtnBoards::kA);
  post.localTime = CivilTimeOf(static_cast<std::int64_t>(std::time(nullptr)) + c.aheadSeconds);
  post.tzutcMinutes = 0;
  post.serial = c.serial;
  post.area = c.area;
  const std::string password = f.PointPassword(FtnBoards::kA);
  post.password = password;
  post.originText = post.source;
  post.tear = "Tavrel Wall";
  std::array<std::uint8_t, kOnelinerPacketMax> buffer;
  std::size_t size = 0;
  EXPECT_TRUE(FtnWriteOnelinerPacket(post, buffer, size));
  std::string bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(size));
  if (c.withoutAuthor) {
    // The same length, so the packet stays whole: only the key is gone.
    const std::size_t at = bytes.find("Author: ");
    EXPECT_NE(at, std::string::npos);
    bytes.replace(at, 8, "Writer: ");
  }
  return bytes;
}

TEST_F(InterBbsTest, WhatTheWallMustNotTakeOverTheRealEngine) {
  FtnBoards& f = boards();
  walls_[FtnBoards::kB].emplace(WallFiles(FtnBoards::kB, "twit_authors = [\"Mallory\"]\n"));
  f.WriteInbound(FtnBoards::kA, CraftedPacket(f, {.comment = "An honest line", .serial = 0x100}));
  f.WriteInbound(FtnBoards::kA, CraftedPacket(f, {.author = "Mallory", .comment = "Spam spam", .serial = 0x101}));
  f.WriteInbound(FtnBoards::kA,
                 CraftedPacket(f, {.comment = "From the future", .aheadSeconds = 3 * 86400, .serial = 0x102}));
  f.WriteInbound(FtnBoards::kA, CraftedPacket(f, {.comment = "Elsewhere", .area = "OTHERAREA", .serial = 0x103}));
  f.WriteInbound(FtnBoards::kA,
                 CraftedPacket(f, {.comment = "Nobody wrote me", .serial = 0x104, .withoutAuthor = true}));
  Carry(FtnBoards::kA);
  std::vector<std::string> routed = f.PointPackets(FtnBoards::kB);
  ASSERT_FALSE(routed.empty()) << f.Dump();

  EXPECT_EQ(f.AreaMessages(FtnBoards::kA, "BAD"), 1) << "the other area never left board A";
  const std::string routedBytes = [&] {
    std::ifstream in(routed[0], std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();

  ToolResult r = Import(FtnBoards::kB);
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("packets 1 (damaged 0, not from the link 0, left for later 0), messages 4: new 2 (on the "
                       "wall 2), duplicates 0, other area 0, not one-liners 1, twits 1, too old 0, over the hourly "
                       "cap 0, dated ahead and clamped 1, older than the seen set 0\n"),
            std::string::npos)
      << r.out;
  const std::vector<std::string> lines = WallLines(FtnBoards::kB);
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[9], "An honest line");
  EXPECT_EQ(lines[10], "From the future") << "brought back to now, after the honest line";
  const std::string wallText = wall(FtnBoards::kB).dir.ReadFile("wall.dat").value_or("");
  for (const char* never : {"Spam spam", "Elsewhere", "Nobody wrote me"}) {
    EXPECT_EQ(wallText.find(never), std::string::npos) << never;
  }
  EXPECT_FALSE(fs::exists(routed[0])) << "its line said delete";

  // The same packet again, and a copy cut short, named in a flow file as the
  // tosser names its own: nothing changes, and the cut one is kept aside
  // for the sysop, never deleted.
  const std::string replay = PointDir(FtnBoards::kB) + "/replay.pkt";
  const std::string cut = PointDir(FtnBoards::kB) + "/cut.pkt";
  std::ofstream(replay, std::ios::binary) << routedBytes;
  std::ofstream(cut, std::ios::binary) << routedBytes.substr(0, routedBytes.size() * 3 / 4);
  std::ofstream(PointDir(FtnBoards::kB) + "/00000005.flo", std::ios::binary) << "^" << replay << "\n^" << cut << "\n";
  const std::string logBefore = wall(FtnBoards::kB).dir.ReadFile("user.log").value_or("");
  r = Import(FtnBoards::kB);
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("packets 2 (damaged 1, not from the link 0, left for later 0)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("new 0 (on the wall 0)"), std::string::npos) << r.out;
  EXPECT_EQ(wall(FtnBoards::kB).dir.ReadFile("wall.dat").value_or(""), wallText);
  EXPECT_EQ(wall(FtnBoards::kB).dir.ReadFile("user.log").value_or(""), logBefore);
  EXPECT_FALSE(fs::exists(replay));
  EXPECT_FALSE(fs::exists(cut));
  EXPECT_TRUE(fs::exists(cut + ".bad")) << Listing(PointDir(FtnBoards::kB));
  EXPECT_FALSE(fs::exists(PointDir(FtnBoards::kB) + "/00000005.flo"));
}

// With import_at_start the caller sees what came in since the sysop's last
// event: the door takes the point's mail before it draws the wall.
TEST_F(InterBbsTest, ImportAtStartShowsTheCallerWhatCameIn) {
  FtnBoards& f = boards();
  walls_[FtnBoards::kB].emplace(WallFiles(FtnBoards::kB, "import_at_start = true\n"));
  f.WriteInbound(FtnBoards::kA, CraftedPacket(f, {.comment = "Fresh off the wire", .serial = 0x300}));
  Carry(FtnBoards::kA);
  ASSERT_EQ(f.PointPackets(FtnBoards::kB).size(), 1u) << f.Dump();
  DoorRun run(WallFiles(FtnBoards::kB, ""));
  InTheWall(run, FtnBoards::kB);
  run.StartWithCaller();
  ASSERT_TRUE(run.caller.WaitForText("[Y/N]", kShown)) << run.Dumps();
  EXPECT_TRUE(run.caller.screen().Contains("Fresh off the wire")) << run.caller.Dump();
  run.caller.Send("N");
  EXPECT_EQ(run.door->WaitForExit(kEnded), 0) << run.Dumps();
  EXPECT_TRUE(f.PointPackets(FtnBoards::kB).empty());
  EXPECT_EQ(WallLines(FtnBoards::kB).back(), "Fresh off the wire");
}

// Another program at work on the point's mail: the import leaves it alone
// and says to try again, with its own exit status for the sysop's event.
TEST_F(InterBbsTest, ABusyPointIsLeftAloneAndSaidSo) {
  FtnBoards& f = boards();
  f.WriteInbound(FtnBoards::kA, CraftedPacket(f, {.comment = "Waiting its turn", .serial = 0x200}));
  Carry(FtnBoards::kA);
  ASSERT_EQ(f.PointPackets(FtnBoards::kB).size(), 1u) << f.Dump();
  const std::string flag = PointDir(FtnBoards::kB) + "/00000005.bsy";
  std::ofstream(flag) << "another mailer\n";
  ToolResult r = Import(FtnBoards::kB);
  EXPECT_EQ(r.code, 3) << r.out << r.err;
  EXPECT_NE(r.err.find("busy"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(flag)) << "another's flag is never removed";
  EXPECT_EQ(f.PointPackets(FtnBoards::kB).size(), 1u);
  fs::remove(flag);
  r = Import(FtnBoards::kB);
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(WallLines(FtnBoards::kB).back(), "Waiting its turn");
}

// A board whose tosser's inbound cannot be written keeps the post on its
// own wall and the packet in its queue, which the next import sends on.
TEST_F(InterBbsTest, APacketTheInboundRefusesWaitsInTheQueue) {
  FtnBoards& f = boards();
  const std::string inbound = f.Root(FtnBoards::kA) + "/inbound";
  fs::rename(inbound, inbound + ".away");
  Post(FtnBoards::kA, "Kept for later", true);
  EXPECT_EQ(WallLines(FtnBoards::kA).back(), "Kept for later");
  fs::rename(inbound + ".away", inbound);
  EXPECT_TRUE(f.InboundFiles(FtnBoards::kA).empty());
  const ToolResult r = RunWallctl(wall(FtnBoards::kA).dir.path(), {"net", "send"});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(f.InboundFiles(FtnBoards::kA).size(), 1u) << r.out;
}

}  // namespace
