// The point's mail on the files the FTN tools share, in scratch
// directories: the point's place in the outbound, its busy flag, its flow
// files with every prefix and what each asks for, a packet file read
// through the block source, packets put into an inbound under a free name,
// and the queue that takes them while the inbound cannot.
#include "wall/net/ftn_transport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tests/wall/net/ftn_test_util.h"
#include "wall/net/ftn_oneliner.h"

namespace {

namespace fs = std::filesystem;
using ftn_test::Address;

// Gives each test its own scratch directory, with helpers that take names relative to it. The
// tests build an outbound, inbound, queue or packet directory there as they need one.
class FtnTransportTest : public ::testing::Test {
 protected:
  // Drops an error left pending from before, so that the check in TearDown speaks for this test
  // alone.
  void SetUp() override { dos_io_result(); }
  // Every call hands its failures back: none is ever left pending.
  void TearDown() override { EXPECT_EQ(dos_io_result(), 0); }

  std::string P(const std::string& name) const { return dir_.PathOf(name); }
  // The same path as P, in the string type that the file source's Open is given.
  ShortString Dos(const std::string& name) const { return ShortString(dir_.PathOf(name)); }
  // lstat does not follow links, so a symbolic link counts as existing even when its target is
  // gone.
  bool Exists(const std::string& name) const {
    struct stat st;
    return lstat(P(name).c_str(), &st) == 0;
  }
  // A missing file gives nullopt and an empty one gives "". The tests rely on the difference to
  // tell a deleted packet from one cut to nothing.
  std::optional<std::string> Read(const std::string& name) const { return dir_.ReadFile(name); }
  // The names in a directory of the scratch directory, sorted.
  std::vector<std::string> Names(const std::string& sub) const {
    std::vector<std::string> names;
    // With the error code a missing directory, or a plain file in its place, gives an empty list
    // instead of an exception. Several cases compare against exactly that.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(P(sub), ec)) names.push_back(e.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before a test compares them
    // with a literal list.
    std::sort(names.begin(), names.end());
    return names;
  }
  // Sets access and modification time alike, in whole seconds. A failing ASSERT leaves this helper
  // but not the test that called it.
  void SetTime(const std::string& name, long seconds) const {
    const struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimes(P(name).c_str(), times), 0) << name;
  }
  // The point 2:250/1.5's place in the outbound of the scratch directory.
  FtnPointOutbound Where(const std::string& outbound = "outbound") const {
    // Net 250 is 00fa in hex, so the point's base is 00fa0001.pnt/00000005 below the outbound.
    // Zone 2 is passed as the own zone, which keeps a zone suffix off the directory.
    FtnPointOutbound where;
    EXPECT_TRUE(FtnPointOutboundOf(P(outbound), Address("2:250/1.5"), 2, where));
    return where;
  }

  ScratchDir dir_;
};

// The span only borrows the string's bytes. A temporary passed to it lives to the end of the full
// expression, long enough for a call that takes the span as an argument but not for a span kept in
// a variable.
std::span<const std::uint8_t> Span(const std::string& bytes) {
  return std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// A one-liner packet as the door writes it.
std::string OnelinerPacket(std::string_view comment, std::uint32_t serial) {
  // All but the comment and the serial is fixed, the local time included, so the packet does not
  // depend on when the test runs.
  FtnOnelinerPost post;
  post.author = "Alice";
  post.source = "Board A";
  post.comment = comment;
  post.point = Address("2:250/1.5");
  post.boss = Address("2:250/1");
  post.localTime = {2026, 12, 25, 13, 23, 51};
  post.serial = serial;
  post.area = "TAVRELWALL";
  post.password = "ppass";
  post.originText = "Board A";
  post.tear = "Tavrel Wall";
  // The buffer has the largest size a packet may need, and the writer reports how much it used.
  // Only that much is copied out.
  std::array<std::uint8_t, kOnelinerPacketMax> buffer;
  std::size_t size = 0;
  EXPECT_TRUE(FtnWriteOnelinerPacket(post, buffer, size));
  return std::string(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(size));
}

// ---- Where the point's mail waits --------------------------------------------------

TEST(FtnPointOutboundTest, NamesThePointsDirectoryAndBase) {
  struct Case {
    const char* name;
    std::string outbound;
    const char* point;
    std::uint16_t ownZone;
    // False where no place can be named: the address has no point, the outbound is empty, or the
    // names would grow too long.
    bool ok;
    // A null directory means that only the success of the call is checked, not the names.
    const char* directory;
    const char* base;
  };
  // Net, node and point are written as hex: point 300 becomes 0000012c. Another zone adds its
  // number to the outbound as at least three hex digits, so zone 1 gives .001 and zone 4096 gives
  // .1000. An own zone of 0 counts the point's zone as the own one.
  const Case cases[] = {
      {"the own zone", "/ftn/out", "2:250/1.5", 2, true, "/ftn/out/00fa0001.pnt", "/ftn/out/00fa0001.pnt/00000005"},
      {"the own zone taken from the point", "/ftn/out", "2:250/1.5", 0, true, "/ftn/out/00fa0001.pnt",
       "/ftn/out/00fa0001.pnt/00000005"},
      {"another zone", "/ftn/out", "1:4/5.300", 2, true, "/ftn/out.001/00040005.pnt",
       "/ftn/out.001/00040005.pnt/0000012c"},
      {"a zone above 4095", "/ftn/out", "4096:1/2.3", 2, true, "/ftn/out.1000/00010002.pnt",
       "/ftn/out.1000/00010002.pnt/00000003"},
      {"separators behind the outbound", "/ftn/out//", "2:250/1.5", 2, true, "/ftn/out/00fa0001.pnt",
       "/ftn/out/00fa0001.pnt/00000005"},
      {"a DOS separator behind it", "/ftn/out\\", "2:250/1.5", 2, true, "/ftn/out/00fa0001.pnt",
       "/ftn/out/00fa0001.pnt/00000005"},
      {"a node, no point", "/ftn/out", "2:250/1", 2, false, "", ""},
      {"no outbound", "", "2:250/1.5", 2, false, "", ""},
      // 255 bytes in all: the base's 22 and its extension's 4 leave 229.
      {"the longest outbound", "/" + std::string(228, 'o'), "2:250/1.5", 2, true, nullptr, nullptr},
      {"an outbound one longer", "/" + std::string(229, 'o'), "2:250/1.5", 2, false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FtnPointOutbound where;
    ASSERT_EQ(FtnPointOutboundOf(c.outbound, Address(c.point), c.ownZone, where), c.ok);
    if (!c.ok || c.directory == nullptr) continue;
    EXPECT_EQ(where.directory, c.directory);
    EXPECT_EQ(where.base, c.base);
    // The outbound is kept without its trailing separators and without a zone suffix, so this one
    // value holds for the rows in other zones too.
    EXPECT_EQ(where.outbound, "/ftn/out");
  }
}

// ---- The busy flag ----------------------------------------------------------------

TEST_F(FtnTransportTest, TheBusyFlagIsTakenOnlyWhereNothingStands) {
  struct Case {
    const char* name;
    std::function<void()> setUp;
    FtnBusyResult result;
    // -1 leaves the time unchecked, for rows whose file or directory gets whatever time the test
    // runs at.
    std::int64_t heldSince;
    std::optional<std::string> flagAfter;  // the flag's bytes after the try
  };
  // Lower case on purpose: one row puts the same name there in upper case, and that must count as
  // held on a file system that tells the two apart.
  const std::string flag = "outbound/00fa0001.pnt/00000005.bsy";
  const Case cases[] = {
      {"a free point", [&] { dir_.MakeDir("outbound/00fa0001.pnt"); }, FtnBusyResult::kTaken, 0, ""},
      {"a flag another program holds",
       [&] {
         dir_.WriteFile(flag, "12345\n");
         SetTime(flag, 1790000000);
       },
       FtnBusyResult::kBusy, 1790000000, "12345\n"},
      {"a stale flag, which is not ours to remove",
       [&] {
         dir_.WriteFile(flag, "");
         SetTime(flag, 86400);
       },
       FtnBusyResult::kBusy, 86400, ""},
      {"a flag in another case", [&] { dir_.WriteFile("outbound/00fa0001.pnt/00000005.BSY", "x"); },
       FtnBusyResult::kBusy, -1, std::nullopt},
      {"a directory under the flag's name", [&] { dir_.MakeDir(flag); }, FtnBusyResult::kBusy, -1, std::nullopt},
      {"no point directory yet", [&] { dir_.MakeDir("outbound"); }, FtnBusyResult::kNoMail, 0, std::nullopt},
      {"no outbound", [] {}, FtnBusyResult::kNoOutbound, 0, std::nullopt},
      {"a file where the outbound should be", [&] { dir_.WriteFile("outbound", ""); }, FtnBusyResult::kNoOutbound, 0,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts with no outbound at all, and its setUp makes just as much as the row is
    // about.
    fs::remove_all(P("outbound"));
    c.setUp();
    FtnBusyFlag held;
    EXPECT_EQ(FtnTakeBusy(Where(), held), c.result);
    // Release goes by this member, so it must be false after every result but kTaken, or another
    // program's flag could be removed.
    EXPECT_EQ(held.held, c.result == FtnBusyResult::kTaken);
    if (c.heldSince >= 0) {
      EXPECT_EQ(held.heldSince, c.heldSince);
    }
    // For kNoMail the expected value is nullopt: the try must not have made a flag, nor the
    // point's directory to hold one.
    if (c.flagAfter.has_value() || c.result == FtnBusyResult::kNoMail) {
      EXPECT_EQ(Read(flag), c.flagAfter);
    }
    // Only the flag taken is removed; another's stays as it was.
    EXPECT_EQ(FtnReleaseBusy(held), 0);
    // Release is called for all rows, held or not, and returns 0 for both. The file itself must be
    // gone only where this test took it.
    if (c.result == FtnBusyResult::kTaken) {
      EXPECT_FALSE(Exists(flag));
    }
    if (c.result == FtnBusyResult::kBusy && c.flagAfter.has_value()) {
      EXPECT_EQ(Read(flag), c.flagAfter);
    }
  }
}

// Both takers live in one process, so it is the file that keeps the second out and not anything
// tied to a process.
TEST_F(FtnTransportTest, TheBusyFlagExcludesASecondTakerUntilReleased) {
  dir_.MakeDir("outbound/00fa0001.pnt");
  FtnBusyFlag first, second;
  ASSERT_EQ(FtnTakeBusy(Where(), first), FtnBusyResult::kTaken);
  EXPECT_EQ(first.path, P("outbound/00fa0001.pnt/00000005.bsy"));
  EXPECT_EQ(FtnTakeBusy(Where(), second), FtnBusyResult::kBusy);
  EXPECT_FALSE(second.held);
  EXPECT_EQ(FtnReleaseBusy(first), 0);
  // Release clears held, which is what makes a second release harmless.
  EXPECT_FALSE(first.held);
  EXPECT_EQ(FtnTakeBusy(Where(), second), FtnBusyResult::kTaken);
  // A flag someone else removed meanwhile is reported, not mistaken.
  ASSERT_EQ(unlink(std::string(second.path.view()).c_str()), 0);
  // The removal fails because the file is gone, yet the flag still counts as given up. The next
  // release therefore has nothing to do and returns 0.
  EXPECT_EQ(FtnReleaseBusy(second), kDosFileNotFound);
  EXPECT_EQ(FtnReleaseBusy(second), 0);  // released once
}

// ---- The flow files ---------------------------------------------------------------

// A visit's table copied out, to compare.
struct Row {
  std::string path;
  FtnFlowKind kind;
  FtnFlowPrefix prefix;
  char flavour;
  // Counted from 1 over all lines of the flow file, including those that give no entry, so the
  // numbers in a table can have gaps.
  std::uint32_t line;
  friend bool operator==(const Row&, const Row&) = default;
};

// gtest finds this operator through the type and prints readable rows when a comparison of tables
// fails.
std::ostream& operator<<(std::ostream& out, const Row& r) {
  return out << "{" << r.path << " kind " << static_cast<int>(r.kind) << " prefix " << static_cast<int>(r.prefix) << " "
             << r.flavour << ":" << r.line << "}";
}

// Takes the paths as strings of their own, so the rows stay valid whatever the table holds
// afterwards.
std::vector<Row> Rows(const FtnPointMail& mail) {
  std::vector<Row> rows;
  for (std::size_t i = 0; i < mail.size(); ++i) {
    const FtnFlowEntry& e = mail.entry(i);
    rows.push_back({std::string(e.path.view()), e.kind, e.prefix, e.flavour, e.line});
  }
  return rows;
}

// One object serves all tests below, so each Scan has to start from an empty table. Entries left
// by an earlier test or case would show up in the sizes checked after it.
FtnPointMail mail;  // 17 KiB: static, as the door keeps it

// Takes one flow file through a whole visit: scan, marks, finish, release. Twelve lines give nine
// entries, as the two already sent and the empty one are dropped, and the numbers in the last
// column of the expected rows still count them.
TEST_F(FtnTransportTest, AFlowFileWithEveryPrefix) {
  const std::string pk = P("packets") + "/";
  // The entry keeps the first 254 characters of this path, as the expected row shows, but the
  // rewritten flow file must hold the line in full.
  const std::string tooLong = "^/" + std::string(300, 'x') + ".pkt";
  // There is no 00000008.pkt here because its line names a relative path, which is listed but not
  // treated as a packet.
  for (const char* name : {"00000001.pkt", "00000002.pkt", "00000003.pkt", "00000004.pkt", "00000005.pkt",
                           "00000006.pkt", "00000007.pkt", "00000009.PKT", "bundle.su0"}) {
    dir_.WriteFile(std::string("packets/") + name, std::string("bytes of ") + name);
  }
  // Line ends as the tools write them (LF; CR LF with crashmail's
  // FLOWCRLF), and a lone CR; the last line without one.
  const std::string flow = "^" + pk + "00000001.pkt\n" + "#" + pk + "00000002.pkt\r\n" + "~" + pk + "00000003.pkt\n" +
                           pk + "00000004.pkt\n" + "-" + pk + "00000005.pkt\r" + "!" + pk + "00000006.pkt\n" + "@" +
                           pk + "00000007.pkt\n" + "^" + pk + "bundle.su0\n" + "^relative/00000008.pkt\n" + "\n" +
                           tooLong + "\n" + "^" + pk + "00000009.PKT";
  dir_.WriteFile("outbound/00fa0001.pnt/00000005.flo", flow);
  FtnBusyFlag flag;
  ASSERT_EQ(FtnTakeBusy(Where(), flag), FtnBusyResult::kTaken);

  const FtnFlowScan scan = mail.Scan(Where(), flag);
  EXPECT_EQ(scan.dosError, 0);
  EXPECT_EQ(scan.flowFiles, 1u);
  EXPECT_EQ(scan.packets, 6u);
  EXPECT_EQ(scan.others, 3u);
  EXPECT_EQ(scan.sent, 2u);
  EXPECT_FALSE(scan.more);
  using K = FtnFlowKind;
  using X = FtnFlowPrefix;
  const std::vector<Row> expected = {
      {pk + "00000001.pkt", K::kPacket, X::kDelete, 'f', 1},
      {pk + "00000002.pkt", K::kPacket, X::kTruncate, 'f', 2},
      {pk + "00000004.pkt", K::kPacket, X::kNone, 'f', 4},
      {pk + "00000005.pkt", K::kPacket, X::kDelete, 'f', 5},
      {pk + "00000007.pkt", K::kPacket, X::kNone, 'f', 7},
      {pk + "bundle.su0", K::kOtherFile, X::kDelete, 'f', 8},
      {"relative/00000008.pkt", K::kRelative, X::kDelete, 'f', 9},
      {tooLong.substr(1, 254), K::kTooLong, X::kDelete, 'f', 11},
      {pk + "00000009.PKT", K::kPacket, X::kDelete, 'f', 12},
  };
  EXPECT_EQ(Rows(mail), expected);

  // Taken: 1, 2, 4; damaged: 5 and 9; 7 left for later. Marks on what is
  // no packet change nothing.
  for (std::size_t i : {0u, 1u, 2u}) mail.Mark(i, FtnPacketFate::kTaken);
  mail.Mark(3, FtnPacketFate::kDamaged);
  mail.Mark(8, FtnPacketFate::kDamaged);
  mail.Mark(5, FtnPacketFate::kTaken);
  const FtnFlowFinish done = mail.Finish();
  EXPECT_EQ(done.dosError, 0);
  // Only packet 1 was both taken and marked for deletion. Packet 4 was taken as well, but without
  // a prefix the file stays where it is.
  EXPECT_EQ(done.deleted, 1u);
  EXPECT_EQ(done.truncated, 1u);
  EXPECT_EQ(done.left, 1u);
  EXPECT_EQ(done.movedAside, 2u);
  EXPECT_EQ(done.flowRemoved, 0u);
  EXPECT_EQ(done.flowRewritten, 1u);
  EXPECT_EQ(done.failures, 0u);
  EXPECT_EQ(FtnReleaseBusy(flag), 0);

  EXPECT_FALSE(Exists("packets/00000001.pkt"));
  // The # prefix keeps the file and empties it, so the name must still exist with no bytes in it.
  EXPECT_EQ(Read("packets/00000002.pkt"), "");
  EXPECT_EQ(Read("packets/00000003.pkt"), "bytes of 00000003.pkt");  // already sent: never touched
  EXPECT_EQ(Read("packets/00000004.pkt"), "bytes of 00000004.pkt");
  EXPECT_EQ(Read("packets/00000005.pkt.bad"), "bytes of 00000005.pkt");
  EXPECT_EQ(Read("packets/00000006.pkt"), "bytes of 00000006.pkt");
  EXPECT_EQ(Read("packets/00000007.pkt"), "bytes of 00000007.pkt");
  EXPECT_EQ(Read("packets/00000009.PKT.bad"), "bytes of 00000009.PKT");
  EXPECT_EQ(Read("packets/bundle.su0"), "bytes of bundle.su0");
  // The lines still to do, each as it was, line ends and all.
  EXPECT_EQ(Read("outbound/00fa0001.pnt/00000005.flo"),
            "@" + pk + "00000007.pkt\n" + "^" + pk + "bundle.su0\n" + "^relative/00000008.pkt\n" + tooLong + "\n");
  // Nothing else was left in the point's directory: no flag, no replacement.
  EXPECT_EQ(Names("outbound/00fa0001.pnt"), std::vector<std::string>{"00000005.flo"});
}

// One packet on one line per row. The prefix decides what becomes of the file and the fate decides
// whether the line stays: only kLeft keeps it, even where a damaged packet without a prefix is not
// touched.
TEST_F(FtnTransportTest, EachPrefixAndFate) {
  struct Case {
    const char* name;
    const char* prefix;
    std::optional<FtnPacketFate> fate;  // none: the line is no entry
    std::optional<std::string> after;   // the packet afterwards
    std::optional<std::string> aside;   // <packet>.bad afterwards
    bool flowStays;
  };
  const std::string bytes = "packet bytes";
  using F = FtnPacketFate;
  const Case cases[] = {
      {"^ taken: deleted", "^", F::kTaken, std::nullopt, std::nullopt, false},
      {"- taken: deleted", "-", F::kTaken, std::nullopt, std::nullopt, false},
      {"# taken: cut to nothing", "#", F::kTaken, "", std::nullopt, false},
      {"no prefix taken: left", "", F::kTaken, bytes, std::nullopt, false},
      {"@ taken: left", "@", F::kTaken, bytes, std::nullopt, false},
      {"^ damaged: moved aside", "^", F::kDamaged, std::nullopt, bytes, false},
      {"# damaged: moved aside", "#", F::kDamaged, std::nullopt, bytes, false},
      {"no prefix damaged: not ours to move", "", F::kDamaged, bytes, std::nullopt, false},
      {"^ left for later: the line stays", "^", F::kLeft, bytes, std::nullopt, true},
      {"~ already sent: no entry, the line goes", "~", std::nullopt, bytes, std::nullopt, false},
      {"! already sent: no entry, the line goes", "!", std::nullopt, bytes, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(P("outbound"));
    fs::remove_all(P("packets"));
    // WriteFile gives back the full path, which the flow line needs, since a relative one would
    // not be taken as a packet.
    const std::string packet = dir_.WriteFile("packets/0000abcd.pkt", bytes);
    const std::string line = c.prefix + packet + "\n";
    dir_.WriteFile("outbound/00fa0001.pnt/00000005.flo", line);
    FtnBusyFlag flag;
    ASSERT_EQ(FtnTakeBusy(Where(), flag), FtnBusyResult::kTaken);
    mail.Scan(Where(), flag);
    // Checked before Mark, which needs an entry at index 0. The two prefixes for mail already sent
    // give none.
    ASSERT_EQ(mail.size(), c.fate.has_value() ? 1u : 0u);
    if (c.fate.has_value()) mail.Mark(0, *c.fate);
    const FtnFlowFinish done = mail.Finish();
    EXPECT_EQ(done.failures, 0u);
    EXPECT_EQ(FtnReleaseBusy(flag), 0);
    EXPECT_EQ(Read("packets/0000abcd.pkt"), c.after);
    EXPECT_EQ(Read("packets/0000abcd.pkt.bad"), c.aside);
    // Each flow file has a single line here, so once that line is done the whole file must be gone
    // and not merely empty.
    EXPECT_EQ(Read("outbound/00fa0001.pnt/00000005.flo"), c.flowStays ? std::optional(line) : std::nullopt);
  }
}

TEST_F(FtnTransportTest, EveryFlavourInItsOrderAndNothingElse) {
  // Written in another order than they are read; a netmail packet (.out)
  // and the boss's own flow file are not the point's flow files.
  for (char flavour : std::string("hfdci")) {
    const std::string packet = dir_.WriteFile(std::string("packets/") + flavour + ".pkt", "x");
    // The flavour letter plus "lo" makes the extension, so f gives .flo and h gives .hlo.
    dir_.WriteFile(std::string("outbound/00fa0001.pnt/00000005.") + flavour + "lo", "^" + packet + "\n");
  }
  dir_.WriteFile("outbound/00fa0001.pnt/00000005.out", "netmail");
  // Point 6 of the same boss shares the directory. Its flow file differs in the base name alone
  // and must survive the visit.
  dir_.WriteFile("outbound/00fa0001.pnt/00000006.flo", "^/elsewhere/x.pkt\n");
  dir_.WriteFile("outbound/00fa0001.flo", "^/elsewhere/y.pkt\n");
  FtnBusyFlag flag;
  ASSERT_EQ(FtnTakeBusy(Where(), flag), FtnBusyResult::kTaken);
  const FtnFlowScan scan = mail.Scan(Where(), flag);
  EXPECT_EQ(scan.flowFiles, 5u);
  std::string order;
  for (std::size_t i = 0; i < mail.size(); ++i) {
    order += mail.entry(i).flavour;
    mail.Mark(i, FtnPacketFate::kTaken);
  }
  // The order comes from the scan and not from the directory: the files were written as h, f, d,
  // c, i.
  EXPECT_EQ(order, "icdfh");
  const FtnFlowFinish done = mail.Finish();
  EXPECT_EQ(done.deleted, 5u);
  EXPECT_EQ(done.flowRemoved, 5u);
  EXPECT_EQ(FtnReleaseBusy(flag), 0);
  EXPECT_EQ(Names("outbound/00fa0001.pnt"), (std::vector<std::string>{"00000005.out", "00000006.flo"}));
  EXPECT_TRUE(Exists("outbound/00fa0001.flo"));
  EXPECT_EQ(Names("packets"), std::vector<std::string>{});
}

// A flow file with nothing left to do is removed at the finish, whether it has no bytes at all or
// holds just a sent line and a blank one. No entry is needed for that.
TEST_F(FtnTransportTest, AnEmptyFlowFileIsAPollAndGoesWithTheVisit) {
  dir_.WriteFile("outbound/00fa0001.pnt/00000005.dlo", "");
  dir_.WriteFile("outbound/00fa0001.pnt/00000005.flo", "~/x/sent.pkt\n\n");
  FtnBusyFlag flag;
  ASSERT_EQ(FtnTakeBusy(Where(), flag), FtnBusyResult::kTaken);
  const FtnFlowScan scan = mail.Scan(Where(), flag);
  EXPECT_EQ(scan.flowFiles, 2u);
  EXPECT_EQ(mail.size(), 0u);
  EXPECT_EQ(mail.Finish().flowRemoved, 2u);
  EXPECT_EQ(FtnReleaseBusy(flag), 0);
  EXPECT_EQ(Names("outbound/00fa0001.pnt"), std::vector<std::string>{});
}

TEST_F(FtnTransportTest, LinesPastTheTableWaitForTheNextVisit) {
  // Six more lines than the table has entries, so the first visit must leave exactly six behind.
  constexpr std::size_t kLines = kFtnFlowEntriesMax + 6;
  std::string flow;
  for (std::size_t i = 0; i < kLines; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "packets/%08zx.pkt", i);
    flow += "^" + dir_.WriteFile(name, "x") + "\n";
  }
  dir_.WriteFile("outbound/00fa0001.pnt/00000005.flo", flow);
  FtnBusyFlag flag;
  ASSERT_EQ(FtnTakeBusy(Where(), flag), FtnBusyResult::kTaken);
  FtnFlowScan scan = mail.Scan(Where(), flag);
  // more is the caller's sign that lines were left out of the table and that another scan is
  // needed.
  EXPECT_TRUE(scan.more);
  ASSERT_EQ(mail.size(), kFtnFlowEntriesMax);
  for (std::size_t i = 0; i < mail.size(); ++i) mail.Mark(i, FtnPacketFate::kTaken);
  FtnFlowFinish done = mail.Finish();
  EXPECT_EQ(done.deleted, kFtnFlowEntriesMax);
  // The lines that found no room had no mark either, so they are written back instead of being
  // lost with the rest.
  EXPECT_EQ(done.flowRewritten, 1u);

  // The second scan follows Finish under the same flag. Without the Finish between them it would
  // find the old lines again.
  scan = mail.Scan(Where(), flag);
  EXPECT_FALSE(scan.more);
  ASSERT_EQ(mail.size(), 6u);
  char first[32];
  std::snprintf(first, sizeof first, "packets/%08zx.pkt", kFtnFlowEntriesMax);
  // Indexes start at 0, so the first packet left over carries the table's size as its number.
  EXPECT_EQ(mail.entry(0).path, P(first));
  // Line numbers belong to the file as it now stands, so they start again at 1 after the rewrite.
  EXPECT_EQ(mail.entry(0).line, 1u);
  for (std::size_t i = 0; i < mail.size(); ++i) mail.Mark(i, FtnPacketFate::kTaken);
  done = mail.Finish();
  EXPECT_EQ(done.deleted, 6u);
  EXPECT_EQ(done.flowRemoved, 1u);
  EXPECT_EQ(FtnReleaseBusy(flag), 0);
  EXPECT_EQ(Names("packets"), std::vector<std::string>{});
}

// The name for a damaged packet is already in use, so a number goes in before .bad. Both files
// keep their bytes, and the counter still reports one packet moved aside.
TEST_F(FtnTransportTest, ADamagedPacketNeverReplacesAnEarlierOne) {
  const std::string packet = dir_.WriteFile("packets/0000abcd.pkt", "second");
  dir_.WriteFile("packets/0000abcd.pkt.bad", "first");
  dir_.WriteFile("outbound/00fa0001.pnt/00000005.flo", "^" + packet + "\n");
  FtnBusyFlag flag;
  ASSERT_EQ(FtnTakeBusy(Where(), flag), FtnBusyResult::kTaken);
  mail.Scan(Where(), flag);
  ASSERT_EQ(mail.size(), 1u);
  mail.Mark(0, FtnPacketFate::kDamaged);
  EXPECT_EQ(mail.Finish().movedAside, 1u);
  EXPECT_EQ(FtnReleaseBusy(flag), 0);
  EXPECT_EQ(Read("packets/0000abcd.pkt.bad"), "first");
  EXPECT_EQ(Read("packets/0000abcd.pkt.1.bad"), "second");
}

TEST_F(FtnTransportTest, WhatTheFileSystemRefusesIsCountedAndTheLineStillGoes) {
  // A packet gone before its line is carried out counts as deleted; one
  // that may not be deleted (no write bit: DOS's read-only) is a failure,
  // and its line is not read again.
  const std::string gone = P("packets/00000001.pkt");
  const std::string frozen = dir_.WriteFile("packets/00000002.pkt", "x");
  // Removing a file on a POSIX system needs write permission on its directory, not on the file.
  // The refusal expected below therefore has to come from a look at the file's own mode before the
  // unlink.
  chmod(frozen.c_str(), 0444);
  dir_.WriteFile("outbound/00fa0001.pnt/00000005.flo", "^" + gone + "\n^" + frozen + "\n");
  FtnBusyFlag flag;
  ASSERT_EQ(FtnTakeBusy(Where(), flag), FtnBusyResult::kTaken);
  mail.Scan(Where(), flag);
  ASSERT_EQ(mail.size(), 2u);
  mail.Mark(0, FtnPacketFate::kTaken);
  mail.Mark(1, FtnPacketFate::kTaken);
  const FtnFlowFinish done = mail.Finish();
  EXPECT_EQ(done.deleted, 1u);
  EXPECT_EQ(done.failures, 1u);
  // The finish goes on past a failure and hands the error back beside the counts, so the packets
  // before and after it are still dealt with.
  EXPECT_EQ(done.dosError, kDosAccessDenied);
  // Both lines are done with, the failed one too, so nothing keeps the flow file.
  EXPECT_EQ(done.flowRemoved, 1u);
  EXPECT_EQ(FtnReleaseBusy(flag), 0);
  EXPECT_TRUE(Exists("packets/00000002.pkt"));
}

TEST_F(FtnTransportTest, NoVisitWithoutTheFlag) {
  dir_.WriteFile("outbound/00fa0001.pnt/00000005.flo", "^/x/00000001.pkt\n");
  // Left as constructed, which is not held. Scan must look at the flag it is given before it reads
  // anything.
  FtnBusyFlag notHeld;
  const FtnFlowScan scan = mail.Scan(Where(), notHeld);
  EXPECT_EQ(scan.dosError, kDosAccessDenied);
  // The refused scan also has to empty the shared table, or the Finish below would carry out an
  // earlier visit's entries.
  EXPECT_EQ(mail.size(), 0u);
  const FtnFlowFinish done = mail.Finish();
  EXPECT_EQ(done.flowRemoved, 0u);
  EXPECT_TRUE(Exists("outbound/00fa0001.pnt/00000005.flo"));
}

// ---- A packet file as the reader's bytes ---------------------------------------------

// Every message of the packet through the file source, with a window of
// the given size.
ftn_test::ReadPacket ReadFromFile(FtnFileSource& source, std::size_t window) {
  // The reader works in this buffer, so it must outlive the reader, and its size is what the
  // callers vary.
  std::vector<std::uint8_t> buffer(window);
  FtnPacketReader reader(source, buffer);
  ftn_test::ReadPacket out;
  out.header = reader.ReadHeader(out.info);
  if (out.header == FtnHeaderResult::kOk) {
    // The message's strings point into the window, which the next read may overwrite, so each
    // message is copied before the loop goes on.
    FtnMessage m;
    while ((out.last = reader.Next(m)) == FtnNext::kMessage) out.messages.push_back(ftn_test::Copy(m));
  }
  // Asked after the loop, because damage in a message only shows once the reader has reached it.
  out.damaged = reader.damaged();
  return out;
}

TEST_F(FtnTransportTest, APacketFileReadsAsTheSameBytesInMemory) {
  // Two packets end to end make a file that is longer than the smallest
  // window, so the source is asked again and again.
  const std::string one = OnelinerPacket("First line on the wall", 0x1001);
  // Drops the two bytes that end the first packet and the header of the second, so the messages of
  // both follow one header and one end mark remains.
  const std::string packet = one.substr(0, one.size() - 2) + one.substr(ftn_pkt::kHeaderSize);
  dir_.WriteFile("packets/00001001.pkt", packet);
  // The same bytes read from memory are the standard that both window sizes are compared with.
  const ftn_test::ReadPacket fromMemory = ftn_test::ReadAll(packet);
  ASSERT_EQ(fromMemory.messages.size(), 2u);
  // The smallest window makes the reader refill often and the normal one seldom. The result must
  // not depend on where the refills fall.
  for (std::size_t window : {kFtnReaderMinWindow, kFtnReaderWindow}) {
    SCOPED_TRACE(window);
    FtnFileSource source;
    ASSERT_EQ(source.Open(Dos("packets/00001001.pkt")), 0);
    EXPECT_EQ(source.size(), static_cast<std::int64_t>(packet.size()));
    const ftn_test::ReadPacket fromFile = ReadFromFile(source, window);
    EXPECT_EQ(fromFile.last, FtnNext::kEnd);
    EXPECT_FALSE(fromFile.damaged);
    ASSERT_EQ(fromFile.messages.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(fromFile.messages[i].text, fromMemory.messages[i].text);
      // Offsets count from the start of the packet and not of the window, so they agree however
      // often the window moved on.
      EXPECT_EQ(fromFile.messages[i].offset, fromMemory.messages[i].offset);
    }
    EXPECT_EQ(source.error(), 0);
  }
}

TEST_F(FtnTransportTest, ACutPacketFileAndAFailingReadAreDamage) {
  const std::string packet = OnelinerPacket("A line that will be cut", 0x1002);
  // The last ten bytes are missing, which takes the end mark and a part of the message with it.
  dir_.WriteFile("packets/cut.pkt", packet.substr(0, packet.size() - 10));
  FtnFileSource source;
  ASSERT_EQ(source.Open(Dos("packets/cut.pkt")), 0);
  ftn_test::ReadPacket read = ReadFromFile(source, kFtnReaderWindow);
  EXPECT_EQ(read.last, FtnNext::kTruncated);
  EXPECT_TRUE(read.damaged);
  // The file ended where its size said it would, so this is damage in the packet and not a failed
  // read.
  EXPECT_EQ(source.error(), 0);

  // The file cut back after the open: the bytes stop, the read error is kept.
  dir_.WriteFile("packets/shrinks.pkt", packet);
  // The same source is opened again for another file, so Open has to start afresh each time.
  ASSERT_EQ(source.Open(Dos("packets/shrinks.pkt")), 0);
  // Cut behind the source's back: the size noted at the open is now larger than the file, and a
  // read that comes up short of it is an error. The file cut before its open, above, gave none.
  ASSERT_EQ(truncate(P("packets/shrinks.pkt").c_str(), 100), 0);
  read = ReadFromFile(source, kFtnReaderWindow);
  EXPECT_TRUE(read.damaged);
  EXPECT_EQ(source.error(), kDosReadError);

  EXPECT_EQ(source.Open(Dos("packets/missing.pkt")), kDosFileNotFound);
  // After the failed open a read must give 0 bytes, and not bytes of the file opened before.
  std::uint8_t byte;
  EXPECT_EQ(source.Read(&byte, 1), 0u);
}

// ---- Packets out ------------------------------------------------------------------

TEST_F(FtnTransportTest, APacketGetsAFreeNameAndNothingIsReplaced) {
  const std::string packet = OnelinerPacket("Hello", 0x2a);
  struct Case {
    const char* name;
    std::function<void()> setUp;
    // The number the name is made from, as eight hex digits: 0x2a gives 0000002a.pkt. It is where
    // the search for a free name starts.
    std::uint32_t number;
    int error;
    const char* written;                    // the name it got
    std::vector<std::string> inboundAfter;  // everything in the inbound
  };
  // A name is free only if neither its .pkt nor its .tmp is there, in whichever case. If it is
  // not, the number goes up by one, and past ffffffff it starts again at 00000000.
  const Case cases[] = {
      {"a free name", [&] { dir_.MakeDir("inbound"); }, 0x2a, 0, "0000002a.pkt", {"0000002a.pkt"}},
      {"its name taken",
       [&] { dir_.WriteFile("inbound/0000002a.pkt", "old"); },
       0x2a,
       0,
       "0000002b.pkt",
       {"0000002a.pkt", "0000002b.pkt"}},
      {"its name taken in another case",
       [&] { dir_.WriteFile("inbound/0000002A.PKT", "old"); },
       0x2a,
       0,
       "0000002b.pkt",
       {"0000002A.PKT", "0000002b.pkt"}},
      {"its temporary name taken",
       [&] { dir_.WriteFile("inbound/0000002a.tmp", "theirs"); },
       0x2a,
       0,
       "0000002b.pkt",
       {"0000002a.tmp", "0000002b.pkt"}},
      {"the last number taken",
       [&] { dir_.WriteFile("inbound/ffffffff.pkt", "old"); },
       0xffffffff,
       0,
       "00000000.pkt",
       {"00000000.pkt", "ffffffff.pkt"}},
      {"no inbound", [] {}, 0x2a, kDosPathNotFound, "", {}},
      {"a file where the inbound should be", [&] { dir_.WriteFile("inbound", ""); }, 0x2a, kDosPathNotFound, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(P("inbound"));
    c.setUp();
    ShortString written;
    EXPECT_EQ(FtnPutPacket(P("inbound"), Span(packet), c.number, written), c.error);
    // The whole directory is compared, so a temporary file left behind would show, as would a
    // missing earlier one.
    EXPECT_EQ(Names("inbound"), c.inboundAfter);
    if (c.error != 0) continue;
    EXPECT_EQ(written, P(std::string("inbound/") + c.written));
    EXPECT_EQ(Read(std::string("inbound/") + c.written), packet);
  }
  // What was there before is as it was.
  EXPECT_EQ(Read("inbound"), "");
}

TEST_F(FtnTransportTest, EveryNameTakenLeavesNothingBehind) {
  // Takes as many names in a row as the call will try, starting from the number it is given below.
  // The name after them is free but out of reach.
  for (std::uint32_t i = 0; i < kFtnPacketNameTries; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "inbound/%08x.pkt", 0x100u + i);
    dir_.WriteFile(name, "");
  }
  ShortString written;
  EXPECT_EQ(FtnPutPacket(P("inbound"), Span(std::string("x")), 0x100, written), kDosFileExists);
  // The count is unchanged, so the failed call left no temporary file either.
  EXPECT_EQ(Names("inbound").size(), kFtnPacketNameTries);
}

TEST_F(FtnTransportTest, AnUnwritableInboundFallsBackToTheQueue) {
  const std::string packet = OnelinerPacket("Queued", 0x51);
  struct Case {
    const char* name;
    std::function<void()> setUp;
    FtnSendResult result;
    // 0 where the inbound took the packet. Otherwise it says why the queue was used, and it is
    // handed back even when the queue then succeeds.
    int inboundError;
    // Stays 0 where the queue was not needed.
    int queueError;
    const char* path;  // where it went
  };
  // A missing queue directory is made on demand but a missing inbound is not, so the second row
  // ends in a queue that did not exist before. In the last row a plain file stands where the
  // queue's directory would go, and both places fail.
  const Case cases[] = {
      {"the inbound takes it", [&] { dir_.MakeDir("inbound"); }, FtnSendResult::kInbound, 0, 0, "inbound/00000051.pkt"},
      {"no inbound: the queue, made for it", [] {}, FtnSendResult::kQueued, kDosPathNotFound, 0, "queue/00000051.pkt"},
      {"a file in the inbound's place: the queue there",
       [&] {
         dir_.WriteFile("inbound", "");
         dir_.MakeDir("queue");
       },
       FtnSendResult::kQueued, kDosPathNotFound, 0, "queue/00000051.pkt"},
      {"neither", [&] { dir_.WriteFile("queue", ""); }, FtnSendResult::kFailed, kDosPathNotFound, kDosPathNotFound,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(P("inbound"));
    fs::remove_all(P("queue"));
    c.setUp();
    const FtnSent sent = FtnSendPacket(Span(packet), 0x51, P("inbound"), P("queue"));
    EXPECT_EQ(sent.result, c.result);
    EXPECT_EQ(sent.inboundError, c.inboundError);
    EXPECT_EQ(sent.queueError, c.queueError);
    if (c.path == nullptr) {
      // A failed send names no path, so a caller cannot mistake a leftover name for a stored
      // packet.
      EXPECT_TRUE(sent.path.empty());
      continue;
    }
    EXPECT_EQ(sent.path, P(c.path));
    EXPECT_EQ(Read(c.path), packet);
  }
}

TEST_F(FtnTransportTest, TheQueueIsFlushedLaterOldestFirst) {
  // Queued while the inbound was missing; the oldest has the highest
  // number, so names alone would put it last.
  for (std::uint32_t n : {5u, 1u, 3u}) {
    // With no inbound yet each send goes to the queue, under the number it was given.
    EXPECT_EQ(FtnSendPacket(Span("packet " + std::to_string(n)), n, P("inbound"), P("queue")).result,
              FtnSendResult::kQueued);
  }
  // Packet 5 is the oldest, while 3 and 1 share one second, so the time settles the first place
  // and the name the other two.
  SetTime("queue/00000005.pkt", 1000);
  SetTime("queue/00000003.pkt", 2000);
  SetTime("queue/00000001.pkt", 2000);
  // Neither counted nor moved, because it does not have a packet's name. It is still there after
  // both flushes.
  dir_.WriteFile("queue/00000009.tmp", "a write cut short");

  FtnFlushReport report = FtnFlushQueue(P("queue"), P("inbound"));
  EXPECT_EQ(report.moved, 0u);
  // Without an inbound the packets stay in the queue under their own names, ready for the next
  // flush.
  EXPECT_EQ(report.left, 3u);
  EXPECT_EQ(report.dosError, kDosPathNotFound);
  EXPECT_EQ(Names("queue"),
            (std::vector<std::string>{"00000001.pkt", "00000003.pkt", "00000005.pkt", "00000009.tmp", "flush.lock"}));

  // The inbound is back, with the names 1 to 4 taken: whichever packet goes
  // first takes 5, the next one the first name free after its own.
  dir_.MakeDir("inbound");
  for (const char* taken : {"00000001.pkt", "00000002.pkt", "00000003.pkt", "00000004.pkt"}) {
    dir_.WriteFile(std::string("inbound/") + taken, "earlier");
  }
  // Packet 5 finds its own name free. Packet 1 then tries 1 to 5, all taken by now, and gets 6,
  // and packet 3 tries 3 to 6 and gets 7.
  report = FtnFlushQueue(P("queue"), P("inbound"));
  EXPECT_EQ(report.moved, 3u);
  EXPECT_EQ(report.left, 0u);
  EXPECT_EQ(report.dosError, 0);
  EXPECT_EQ(Read("inbound/00000005.pkt"), "packet 5");  // the oldest
  EXPECT_EQ(Read("inbound/00000006.pkt"), "packet 1");  // of the two of one second, the lower name
  EXPECT_EQ(Read("inbound/00000007.pkt"), "packet 3");
  // What the flush keeps beside the queue: its lock, for the next one.
  EXPECT_EQ(Names("queue"), (std::vector<std::string>{"00000009.tmp", "flush.lock"}));

  report = FtnFlushQueue(P("queue"), P("inbound"));
  EXPECT_EQ(report.moved, 0u);
  // A queue that is there but empty is no error, unlike one that is not there at all.
  EXPECT_EQ(report.dosError, 0);
}

TEST_F(FtnTransportTest, ALongQueueTakesMorePasses) {
  // One call of the flush has to move all of these, in as many passes as that takes.
  constexpr std::uint32_t kQueued = 75;
  for (std::uint32_t n = 0; n < kQueued; ++n) {
    ASSERT_EQ(FtnSendPacket(Span("p" + std::to_string(n)), 0x100 + n, P("inbound"), P("queue")).result,
              FtnSendResult::kQueued);
    char name[32];
    std::snprintf(name, sizeof name, "queue/%08x.pkt", 0x100 + n);
    // Times fall as the numbers rise, so the oldest packet has the highest name and sorting by
    // name would give the reverse order.
    SetTime(name, 5000 - static_cast<long>(n));
  }
  dir_.MakeDir("inbound");
  const FtnFlushReport report = FtnFlushQueue(P("queue"), P("inbound"));
  EXPECT_EQ(report.moved, kQueued);
  EXPECT_EQ(report.left, 0u);
  EXPECT_EQ(Names("queue"), std::vector<std::string>{"flush.lock"});
  EXPECT_EQ(Names("inbound").size(), kQueued);
}

TEST_F(FtnTransportTest, AQueueOnAnotherFileSystemIsCopiedWhole) {
  // /dev/shm is a tmpfs: a queue there cannot be renamed into the inbound.
  struct stat here, shm;
  // rename works only within one file system. If both places are on the same device the copy would
  // not be reached, so the test is skipped instead of passing for nothing.
  if (stat(dir_.path().c_str(), &here) != 0 || stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev) {
    GTEST_SKIP() << "the scratch directory and /dev/shm are one file system";
  }
  // The process id keeps runs at the same time apart. The removal below clears what an earlier run
  // with the same id may have left.
  const std::string queue = "/dev/shm/tavrel-queue-" + std::to_string(getpid());
  fs::remove_all(queue);
  const std::string packet = OnelinerPacket("Copied across", 0x77);
  // The inbound is made only after this, so the packet is sure to land in the queue.
  EXPECT_EQ(FtnSendPacket(Span(packet), 0x77, P("inbound"), queue).result, FtnSendResult::kQueued);
  dir_.MakeDir("inbound");
  dir_.WriteFile("inbound/00000077.pkt", "earlier");
  const FtnFlushReport report = FtnFlushQueue(queue, P("inbound"));
  EXPECT_EQ(report.moved, 1u);
  EXPECT_EQ(report.dosError, 0);
  // The copy follows the same rule for names as a direct put: 77 is taken, so it becomes 78.
  EXPECT_EQ(Read("inbound/00000078.pkt"), packet);
  EXPECT_EQ(Names("inbound"), (std::vector<std::string>{"00000077.pkt", "00000078.pkt"}));
  // The queued original has to go once the copy stands, or the next flush would deliver the packet
  // twice.
  EXPECT_FALSE(fs::exists(queue + "/00000077.pkt"));
  // This directory is outside the scratch directory, so the test has to remove it by itself.
  fs::remove_all(queue);
}

// The lock is held through a descriptor and not by the mere presence of flush.lock, so the file
// may stay in the queue between flushes.
TEST_F(FtnTransportTest, OneNodeFlushesAtATime) {
  EXPECT_EQ(FtnSendPacket(Span(std::string("waiting")), 0x10, P("inbound"), P("queue")).result, FtnSendResult::kQueued);
  dir_.MakeDir("inbound");
  // Another node's flush holds the lock.
  const int other = open(dir_.WriteFile("queue/flush.lock", "").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  // flock belongs to the open file, so this descriptor shuts out the flush's own one even though
  // both are in the same process.
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  FtnFlushReport report = FtnFlushQueue(P("queue"), P("inbound"));
  EXPECT_TRUE(report.busy);
  EXPECT_EQ(report.moved, 0u);
  // A busy queue is an ordinary answer and not an error: the other flush will move the packets.
  EXPECT_EQ(report.dosError, 0);
  EXPECT_TRUE(Exists("queue/00000010.pkt"));
  // Closing the only descriptor of that open file drops the lock, though flush.lock itself stays.
  close(other);
  report = FtnFlushQueue(P("queue"), P("inbound"));
  EXPECT_FALSE(report.busy);
  EXPECT_EQ(report.moved, 1u);
  EXPECT_EQ(Read("inbound/00000010.pkt"), "waiting");
}

TEST_F(FtnTransportTest, NoQueueIsNothingQueued) {
  dir_.MakeDir("inbound");
  const FtnFlushReport report = FtnFlushQueue(P("queue"), P("inbound"));
  EXPECT_EQ(report.moved, 0u);
  EXPECT_EQ(report.left, 0u);
  // A missing queue is reported as a path not found, with both counts at 0. A caller has to read
  // it together with them, since the same code also stands for a missing inbound with packets
  // left.
  EXPECT_EQ(report.dosError, kDosPathNotFound);
  // The flush must not make the directory just to put its lock there.
  EXPECT_FALSE(Exists("queue"));
}

}  // namespace
