// The InterBBS core: serials, a line's place by time and MSGID, a local
// post's packet read back as other boards read it, and imports of packets
// from the link into a scratch wall: what each filter refuses, the order two
// boards agree on, and a packet imported twice changing nothing.
#include "wall/interbbs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/civil_time.h"
#include "tests/support/door_files.h"
#include "tests/support/scratch_dir.h"
#include "wall/net/ftn_oneliner.h"
#include "wall/program_state.h"
#include "wall/store/wall_store.h"

namespace {

// A text that does not parse fails the test without ending it, and the message names the text,
// since the failing line is the same for each caller.
FtnAddress Address(const char* text) {
  FtnAddress a;
  EXPECT_TRUE(FtnParseAddress(text, a)) << text;
  return a;
}

// 2027-01-04 12:00 UTC.
constexpr std::int64_t kNow = 1'799'064'000;

// The password is upper case here while Packet signs with "pw" by default, so the import tests
// also depend on passwords matching in either case. The fixture keeps its own copy in net_, which
// a test may change before it imports.
NetSettings Net() {
  NetSettings n;
  n.enabled = true;
  n.point = Address("2:250/1.5");
  n.boss = Address("2:250/1");
  n.area = "IBBS_TEST";
  n.inbound = "in";
  n.outbound = "out";
  n.outboundZone = 2;
  n.password = "PW";
  n.board = ShortString("Here BBS");
  n.origin = ShortString("Here BBS");
  return n;
}

// A one-liner as another board wrote it.
struct Remote {
  std::string author = "Bob";
  std::string source = "Far BBS";
  std::string text = "hello from far away";
  const char* from = "2:250/2";  // the MSGID's address; nullptr: no MSGID
  // Serial and address together make the MSGID. A test that sends several lines from one address
  // must give each its own serial, or the later ones count as duplicates of the first.
  std::uint32_t serial = 0x100;
  // True time in seconds; the time zone is added only when the message header is written.
  std::int64_t utc = kNow - 3600;
  int tzutc = 60;
  std::string area = "IBBS_TEST";
  std::string to = "IBBS1LINE";
  bool author_line = true;
  bool source_line = true;
};

// A packet from the boss to the point, as the boss's tosser writes one.
std::string Packet(const std::vector<Remote>& messages, const char* password = "pw", const char* dest = "2:250/1.5") {
  // The writer fills this buffer in place, and it does not grow. 1024 bytes and 512 more a message
  // are enough for the short texts used here; a test with long ones needs more room.
  std::vector<std::uint8_t> buffer(1024 + messages.size() * 512);
  FtnPacketWriter writer(buffer);
  FtnPacketHeader header;
  header.orig = Address("2:250/1");
  header.dest = Address(dest);
  header.created = CivilTimeOf(kNow);
  header.password = password;
  EXPECT_TRUE(writer.Begin(header));
  for (const Remote& m : messages) {
    FtnEchoFields echo;
    echo.area = m.area;
    echo.msgId = m.from != nullptr;
    if (m.from != nullptr) echo.msgIdAddress = Address(m.from);
    echo.msgIdSerial = m.serial;
    echo.tzutcMinutes = m.tzutc;
    echo.chrs = "CP437 2";
    echo.tear = "Other Wall";
    echo.originText = m.source;
    echo.originAddress = Address(m.from != nullptr ? m.from : "2:250/9");
    std::array<char, 2048> text{};
    FtnTextBuilder body(text);
    // Begin, the body lines and End go in this order, and both ends get the same echo fields: the
    // control lines stand before the text, the tear and origin lines behind it.
    body.Begin(echo);
    if (m.author_line) body.Line("Author: " + m.author);
    if (m.source_line) body.Line("Source: " + m.source);
    body.Line("Oneliner: " + m.text);
    EXPECT_TRUE(body.End(echo));
    FtnMessageHeader mh;
    // Both ends are 250/1 because a point shares the net and node of its boss: 2:250/1 writes to
    // 2:250/1.5, and the point number has no place in these four fields.
    mh.origNode = 1;
    mh.origNet = 250;
    mh.destNode = 1;
    mh.destNet = 250;
    // The header carries the sender's local time. With the defaults, utc is 11:00 and tzutc 60
    // minutes, so 12:00 is written, and the importer has to take the hour off again to get back to
    // utc.
    mh.written = CivilTimeOf(m.utc + m.tzutc * 60);
    mh.toName = m.to;
    mh.fromName = m.author;
    mh.subject = "InterBBS Oneliner";
    EXPECT_TRUE(writer.Add(mh, body.text()));
  }
  EXPECT_TRUE(writer.Finish());
  // A packet is binary and holds zero bytes, so the length is passed along; a string made from the
  // pointer alone would end at the first of them. The copy also outlives the local buffer.
  return std::string(reinterpret_cast<const char*>(writer.bytes().data()), writer.bytes().size());
}

class InterBbsTest : public ::testing::Test {
 protected:
  // The store is used without a path, so the test moves into the scratch directory to keep
  // wall.dat and user.log there. The old directory has to be read before the move, or TearDown
  // could not go back.
  void SetUp() override {
    ASSERT_EQ(getcwd(home_, sizeof home_), home_);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    dir_.WriteFile("wall.dat", ElevenWallLines());
    dir_.WriteFile("user.log", "");
    // This state is global and outlives a test, so it is cleared to keep one test's wall out of
    // the next.
    wallProgram = {};
  }
  // GoogleTest runs this before the fixture's members are destroyed, so the process has left the
  // scratch directory by the time dir_ goes.
  void TearDown() override { ASSERT_EQ(chdir(home_), 0); }

  // The result must be 0 for refused and cut packets too: those show in the counts and in the
  // damaged flag, not as an error of the import.
  NetImportCounts Import(const std::string& packet, std::int64_t now = kNow, bool* damaged_out = nullptr) {
    FtnMemorySource source(packet);
    NetImportCounts counts;
    bool damaged = false;
    EXPECT_EQ(ImportPacket(net_, source, now, counts, damaged), 0);
    if (damaged_out != nullptr) *damaged_out = damaged;
    return counts;
  }
  // Reads the wall back through the store rather than from memory, so a line counts only once it
  // is saved. The oldest line comes first and back() is the newest.
  std::vector<std::string> Wall() {
    auto wall = std::make_unique<WallContent>();
    EXPECT_EQ(TheWallStore().Read(*wall), 0);
    std::vector<std::string> lines;
    for (const ShortString& l : wall->lines) lines.emplace_back(l.view());
    return lines;
  }

  ScratchDir dir_;
  char home_[4096] = {};
  NetSettings net_ = Net();
};

TEST(InterBbs, SerialsFollowTheLastAndNeverFallBelowTheClock) {
  EXPECT_EQ(NextSerial(0, kNow), static_cast<std::uint32_t>(kNow));
  EXPECT_EQ(NextSerial(static_cast<std::uint32_t>(kNow), kNow), static_cast<std::uint32_t>(kNow) + 1);
  // A last serial ahead of the clock is followed by one more, not pulled back: kNow + 5 gives kNow
  // + 6.
  EXPECT_EQ(NextSerial(static_cast<std::uint32_t>(kNow) + 5, kNow), static_cast<std::uint32_t>(kNow) + 6);
  // One more than 0xFFFFFFFF wraps to 0, which is stepped over to 1. The result stays 1 although
  // the clock stands far higher.
  EXPECT_EQ(NextSerial(0xFFFFFFFF, kNow), 1u) << "a serial of 0 is no serial";
  EXPECT_EQ(MsgIdText(Address("2:250/1.5"), 0x2e6e6700), "2:250/1.5 2e6e6700");
}

TEST(InterBbs, ALineTakesItsPlaceByTimeThenMsgid) {
  auto wall = std::make_unique<WallContent>();
  for (int i = 0; i < kWallLinesKept; ++i) {
    wall->lines[i] = ShortString(std::to_string(i).c_str());
    wall->info[i].time = 1000 + 10 * i;
    wall->info[i].msgid = ShortString("2:250/2 00000100");
  }
  WallLineInfo info;
  info.time = 1035;  // between lines 3 and 4
  ASSERT_TRUE(PlaceInOrder(*wall, ShortString("new"), info));
  std::vector<std::string> got;
  for (const ShortString& l : wall->lines) got.emplace_back(l.view());
  EXPECT_EQ(got, (std::vector<std::string>{"1", "2", "3", "new", "4", "5", "6", "7", "8", "9", "10"}));
  // The same time: the MSGID decides, so every board puts it at one place.
  info.time = 1060;
  info.msgid = ShortString("2:250/1 00000001");
  ASSERT_TRUE(PlaceInOrder(*wall, ShortString("tie"), info));
  EXPECT_EQ(wall->lines[5], "tie");
  EXPECT_EQ(wall->lines[6], "6");
  // Older than every line: the wall stays.
  info.time = 5;
  EXPECT_FALSE(PlaceInOrder(*wall, ShortString("old"), info));
  EXPECT_EQ(wall->lines[0], "2");
}

// A local post goes out as other boards' walls read one-liners.
TEST(InterBbs, APostsPacketReadsBackAsAOneliner) {
  const NetSettings net = Net();
  std::array<std::uint8_t, kOnelinerPacketMax> buffer{};
  std::size_t size = 0;
  ASSERT_TRUE(MakePostPacket(net, ShortString("Ada"), ShortString("|14hi |03there"), 0x2e6e6700, kNow, buffer, size));
  // Only the size bytes that were written are read back; the rest of the buffer is no part of the
  // packet.
  FtnMemorySource source(std::span<const std::uint8_t>(buffer.data(), size));
  std::array<std::uint8_t, kFtnReaderWindow> window{};
  FtnPacketReader reader(source, window);
  FtnPacketInfo info;
  ASSERT_EQ(reader.ReadHeader(info), FtnHeaderResult::kOk);
  EXPECT_TRUE(info.orig.SameSystem(net.point));
  EXPECT_TRUE(info.dest.SameSystem(net.boss));
  EXPECT_EQ(info.Password(), "PW");
  FtnMessage message;
  ASSERT_EQ(reader.Next(message), FtnNext::kMessage);
  FtnEchoInfo echo;
  FtnParseEcho(message, echo);
  EXPECT_EQ(echo.area, "IBBS_TEST");
  EXPECT_EQ(echo.msgId, "2:250/1.5 2e6e6700");
  FtnOneliner o;
  ASSERT_EQ(FtnReadOneliner(message, echo, o), FtnOnelinerResult::kOk);
  EXPECT_EQ(o.author, "Ada");
  EXPECT_EQ(o.source, "Here BBS");
  EXPECT_EQ(o.text, "hi there") << "codes are no text elsewhere";
  EXPECT_EQ(reader.Next(message), FtnNext::kEnd);

  // What the network does not take: a twit's post, a comment of codes alone.
  NetSettings twits = net;
  // The twit is listed as "ADA" and the poster is "Ada": names are compared without regard to
  // case.
  twits.twitAuthors = {ShortString("ADA")};
  EXPECT_FALSE(MakePostPacket(twits, ShortString("Ada"), ShortString("hi"), 1, kNow, buffer, size));
  // With the codes |14 and |03 taken out nothing is left of the text, and an empty one-liner is
  // not sent.
  EXPECT_FALSE(MakePostPacket(net, ShortString("Ada"), ShortString("|14|03"), 1, kNow, buffer, size));
}

TEST_F(InterBbsTest, TheWallTakesRemoteLinesInOrderAndLogsThem) {
  Remote later;
  later.text = "the later one";
  later.utc = kNow - 60;
  later.serial = 2;
  Remote earlier;
  earlier.text = "the earlier one";
  earlier.utc = kNow - 120;
  earlier.serial = 1;
  earlier.author = "Cy";
  const NetImportCounts counts = Import(Packet({later, earlier}));
  EXPECT_EQ(counts.messages, 2);
  EXPECT_EQ(counts.taken, 2);
  EXPECT_EQ(counts.onWall, 2);
  std::vector<std::string> want = WallCommentsAToK();
  // The wall keeps eleven lines, so the two that arrive push out the two oldest comments.
  want.erase(want.begin(), want.begin() + 2);
  want.push_back("the earlier one");
  want.push_back("the later one");
  EXPECT_EQ(Wall(), want) << "by time, whatever order the packet had";
  // The log keeps the order of the packet, the later line first, while the wall is sorted by time.
  // Both orders are checked from the one import.
  EXPECT_EQ(dir_.ReadFile("user.log"),
            LogRecord("Bob (Far BBS)", "the later one") + LogRecord("Cy (Far BBS)", "the earlier one"));
  auto wall = std::make_unique<WallContent>();
  ASSERT_EQ(TheWallStore().Read(*wall), 0);
  const WallLineInfo& info = wall->info[10];
  EXPECT_EQ(info.poster, "Bob");
  EXPECT_EQ(info.board, "Far BBS");
  EXPECT_EQ(info.origin, "2:250/2");
  EXPECT_EQ(info.msgid, "2:250/2 00000002");
  EXPECT_EQ(info.time, kNow - 60) << "the Date read with its TZUTC";

  // The same packet again changes nothing.
  const std::string log = dir_.ReadFile("user.log").value_or("");
  const NetImportCounts again = Import(Packet({later, earlier}));
  EXPECT_EQ(again.taken, 0);
  EXPECT_EQ(again.duplicates, 2);
  EXPECT_EQ(Wall(), want);
  EXPECT_EQ(dir_.ReadFile("user.log"), log);
}

TEST_F(InterBbsTest, EachFilterRefusesWhatItNames) {
  net_.twitAuthors = {ShortString("Spammer")};
  net_.twitBoards = {ShortString("Bad BBS")};
  net_.twitAddresses = {Address("2:250/66")};
  net_.maxAgeDays = 2;
  struct Case {
    // The cases run one after another on the same wall, and most share the MSGID 2:250/2 00000100.
    // They pass only if a refused line is not remembered as seen, which would make the next one a
    // duplicate.
    const char* name;
    Remote message;
    int NetImportCounts::*counter;
  };
  Remote other_area, not_to_us, no_author, no_source, own, twit, bad_board, bad_address, too_old;
  other_area.area = "OTHER_ECHO";
  not_to_us.to = "All";
  no_author.author_line = false;
  no_source.source_line = false;
  // The sender is the address in net_.point. Its serial was never imported, yet it counts as a
  // duplicate, so the address alone decides here.
  own.from = "2:250/1.5";
  twit.author = "spammer";
  bad_board.source = "BAD BBS";
  bad_address.from = "2:250/66";
  // Three days are 259200 seconds, against a limit of two days, 172800.
  too_old.utc = kNow - 3 * 24 * 3600;
  const Case cases[] = {
      {"another echo", other_area, &NetImportCounts::otherArea},
      {"not to IBBS1LINE", not_to_us, &NetImportCounts::notOneliner},
      {"no Author", no_author, &NetImportCounts::notOneliner},
      {"no Source", no_source, &NetImportCounts::notOneliner},
      {"this point's own post come back", own, &NetImportCounts::duplicates},
      {"an author among the twits", twit, &NetImportCounts::twits},
      {"a board among the twits", bad_board, &NetImportCounts::twits},
      {"an address among the twits", bad_address, &NetImportCounts::twits},
      {"older than max_age_days", too_old, &NetImportCounts::tooOld},
  };
  for (const Case& c : cases) {
    const NetImportCounts counts = Import(Packet({c.message}));
    EXPECT_EQ(counts.*c.counter, 1) << c.name;
    EXPECT_EQ(counts.taken, 0) << c.name;
  }
  // Compared byte for byte, so a refusal must not even rewrite the wall file in another form.
  EXPECT_EQ(dir_.ReadFile("wall.dat"), ElevenWallLines());
  EXPECT_EQ(dir_.ReadFile("user.log"), "");
}

TEST_F(InterBbsTest, APacketNotFromTheLinkIsRefusedWhole) {
  // Each pair has one thing wrong: first the password with the right point, then the right
  // password with point 7 instead of 5.
  for (const auto& [password, dest] : {std::pair{"nope", "2:250/1.5"}, std::pair{"pw", "2:250/1.7"}}) {
    const NetImportCounts counts = Import(Packet({Remote{}}, password, dest));
    EXPECT_EQ(counts.refusedPackets, 1) << password << " " << dest;
    EXPECT_EQ(counts.messages, 0);
  }
  EXPECT_EQ(dir_.ReadFile("user.log"), "");
}

TEST_F(InterBbsTest, TimeAheadIsClampedAndOneBoardIsCappedAnHour) {
  Remote ahead;
  ahead.utc = kNow + 3600;
  ahead.text = "from the future";
  NetImportCounts counts = Import(Packet({ahead}));
  EXPECT_EQ(counts.clamped, 1);
  EXPECT_EQ(counts.taken, 1);
  auto wall = std::make_unique<WallContent>();
  ASSERT_EQ(TheWallStore().Read(*wall), 0);
  // The line claims an hour past kNow. Left at that time it would stay below newer posts until the
  // clock caught up, so it is kept but dated to the moment of import.
  EXPECT_EQ(wall->info[10].time, kNow);

  net_.linesPerHour = 3;
  std::vector<Remote> flood;
  for (int i = 0; i < 5; ++i) {
    Remote m;
    m.serial = 0x200 + static_cast<std::uint32_t>(i);
    m.text = "flood " + std::to_string(i);
    flood.push_back(m);
  }
  // The cap is 3 and the clamped line already used one place, so 2 of these 5 are taken and 3 are
  // over.
  counts = Import(Packet(flood));
  EXPECT_EQ(counts.taken, 2) << "the future's line counted against the same board's hour";
  EXPECT_EQ(counts.overCap, 3);
  // Another board is not held to the first one's cap.
  Remote other;
  // Only the address changes; the Source line still says "Far BBS". The cap therefore goes by
  // address, not by the board's name.
  other.from = "2:250/3";
  counts = Import(Packet({other}));
  EXPECT_EQ(counts.taken, 1);
}

TEST_F(InterBbsTest, ACutPacketGivesItsWholeMessages) {
  Remote first, second;
  first.text = "whole";
  first.serial = 1;
  second.text = "cut short";
  second.serial = 2;
  std::string packet = Packet({first, second});
  // Thirty bytes reach past the packet's end mark into the second message but not as far as the
  // first, so one message is whole and one is cut.
  packet.resize(packet.size() - 30);
  bool damaged = false;
  const NetImportCounts counts = Import(packet, kNow, &damaged);
  EXPECT_TRUE(damaged);
  EXPECT_EQ(counts.damagedPackets, 1);
  EXPECT_EQ(counts.taken, 1);
  EXPECT_EQ(Wall().back(), "whole");
}

// count lines a second apart from first on, each its own serial and text.
std::vector<Remote> Lines(int count, std::uint32_t serial, std::int64_t first, const std::string& text) {
  std::vector<Remote> run;
  for (int i = 0; i < count; ++i) {
    Remote m;
    m.serial = serial + static_cast<std::uint32_t>(i);
    m.utc = first + i;
    m.text = text + " " + std::to_string(i);
    run.push_back(m);
  }
  return run;
}

// A line older than the whole wall goes to user.log only; many lines come
// in batches, and the wall ends as the newest of them.
TEST_F(InterBbsTest, ManyLinesEndAsTheNewestElevenAndAllAreLogged) {
  const std::vector<Remote> many = Lines(600, 0x1000, kNow - 10000, "line");
  // Zero turns the hourly cap off; otherwise most of these lines, all from one address, would be
  // refused.
  net_.linesPerHour = 0;
  NetImportCounts counts = Import(Packet(many));
  EXPECT_EQ(counts.taken, 600);
  std::vector<std::string> want;
  // The newest eleven of 600 are the numbers 589 to 599.
  for (int i = 589; i < 600; ++i) want.push_back("line " + std::to_string(i));
  EXPECT_EQ(Wall(), want);
  const std::string log = dir_.ReadFile("user.log").value_or("");
  EXPECT_NE(log.find("line 0\r\n"), std::string::npos);
  EXPECT_NE(log.find("line 599\r\n"), std::string::npos);

  Remote late;
  late.serial = 0x9999;
  late.utc = kNow - 20000;
  late.text = "a late one";
  counts = Import(Packet({late}));
  // Taken and onWall are separate counts: this line is older than the oldest one kept, from kNow -
  // 9411, so it is logged and counted as taken without a place on the wall.
  EXPECT_EQ(counts.taken, 1);
  EXPECT_EQ(counts.onWall, 0);
  EXPECT_EQ(Wall(), want);
  EXPECT_NE(dir_.ReadFile("user.log").value_or("").find("a late one"), std::string::npos);
}

// An import bigger than the seen set holds: the keys it lets go are
// remembered as a date, so the same packet again still changes nothing.
TEST_F(InterBbsTest, ASecondImportOfMoreThanTheSetHoldsChangesNothing) {
  // The run lasts kWallSeenMax + 900 seconds from kNow - 20000 and must end before kNow - 10, the
  // time of the fresh post below. If kWallSeenMax grows past about 19,000, the start has to move
  // back.
  const std::vector<Remote> many = Lines(kWallSeenMax + 900, 0x20000, kNow - 20000, "message");
  net_.linesPerHour = 0;
  const std::string packet = Packet(many);
  NetImportCounts counts = Import(packet);
  EXPECT_EQ(counts.taken, kWallSeenMax + 900);
  const std::string log = dir_.ReadFile("user.log").value_or("");
  const std::vector<std::string> wall = Wall();
  counts = Import(packet);
  EXPECT_EQ(counts.taken, 0);
  // The two counts add up to the whole packet. Each line has a second of its own, so the date
  // parts the forgotten 900 from the remembered ones exactly.
  EXPECT_EQ(counts.duplicates, kWallSeenMax) << "the newest are known by their keys";
  EXPECT_EQ(counts.beforeSeen, 900) << "the oldest by their date";
  EXPECT_EQ(dir_.ReadFile("user.log").value_or(""), log);
  EXPECT_EQ(Wall(), wall);

  // A post newer than all of them is still taken.
  Remote fresh;
  // The serial is lower than those of the run, from 0x20000 on, and the post is still taken: what
  // is too old is judged by time, not by serial.
  fresh.serial = 0x9998;
  fresh.utc = kNow - 10;
  fresh.text = "still welcome";
  counts = Import(Packet({fresh}));
  EXPECT_EQ(counts.taken, 1);
  EXPECT_EQ(Wall().back(), "still welcome");
}

}  // namespace
