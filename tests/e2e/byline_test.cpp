// Who posted each line and when, beside it, through the real door: off by
// default, then poster, day or both, dimmed and flush right in the panel on
// an ANSI screen and flush right in 79 columns on a plain one; a remote
// line's board after its poster; a line too long for its byline keeps its
// text whole and drops the day, then the rest.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/door_files.h"
#include "tests/support/door_run.h"
#include "tests/support/support.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kShown = 10s;
constexpr auto kEnded = 10s;

// 2027-01-02 03:04:05 UTC, and three days before.
constexpr const char* kLater = "2027-01-02T03:04:05Z";
constexpr const char* kEarlier = "2026-12-30T23:59:59Z";

// The wall of comments A to K with what wall.meta knows of it: K by Ada on
// this board, J by Bob on another board, line A a long one by Cy, the rest
// not known.
struct Known {
  std::vector<std::string> lines = WallCommentsAToK();
  std::string meta;
  Known() {
    lines[0] = std::string(60, 'a');
    meta = "TAVREL-WALL-META 1\r\n[wall]\r\n";
    for (std::size_t i = 0; i < lines.size(); ++i) {
      std::string entry = "- -\r\n-\r\n\r\n\r\n\r\n";
      if (i == 0) entry = std::string(kEarlier) + " 2\r\nlocal\r\n\r\n\r\nCy Longname\r\n";
      if (i == 9) entry = std::string(kEarlier) + " -\r\n2:250/2\r\nFar BBS\r\n2:250/2 1a2b3c4d\r\nBob\r\n";
      if (i == 10) entry = std::string(kLater) + " 1\r\nlocal\r\n\r\n\r\nAda\r\n";
      meta += entry + lines[i] + "\r\n";
    }
    meta += "[posts]\r\n";
  }
};

struct BylineRun : DoorRun {
  BylineRun(const std::string& toml, bool ansi, bool meta = true) : DoorRun(Files(toml, ansi)) {
    const Known known;
    dir.WriteFile("wall.dat", CrLfLines(known.lines));
    if (meta) dir.WriteFile("wall.meta", known.meta);
    // The day as the board's clock shows it: UTC here, whatever the
    // machine's zone.
    options.env.emplace_back("TZ", "UTC");
    StartWithCaller();
  }
  static DoorFiles Files(const std::string& toml, bool ansi) {
    DoorSysCall call;
    call.name = "Reader";
    call.graphics = ansi ? "GR" : "NG";
    DoorFiles files{.drop = {{"door.sys", DoorSysFile(call)}}};
    if (!toml.empty()) files.settings = toml;
    return files;
  }
};

struct Case {
  const char* name;
  const char* toml;
  // What stands at the right end of the rows of lines K, J and A (empty:
  // nothing beside the line).
  std::string k, j, a;
};

class Byline : public ::testing::TestWithParam<Case> {};

TEST_P(Byline, StandsBesideTheLineOnAnAnsiScreen) {
  const Case& c = GetParam();
  BylineRun run(c.toml, true);
  ASSERT_TRUE(run.caller.WaitForText("[Y/N]", kShown)) << run.Dumps();
  const VtermScreen& s = run.caller.screen();
  struct Row {
    int row;
    std::string text;
    const std::string& byline;
  };
  for (const Row& r :
       {Row{19, "Wall comment K", c.k}, Row{18, "Wall comment J", c.j}, Row{9, std::string(60, 'a'), c.a}}) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(s.TextAt(r.row, 4, static_cast<int>(r.text.size())), r.text) << "the line whole\n" << run.caller.Dump();
    if (r.byline.empty()) {
      EXPECT_EQ(s.TextAt(r.row, 4 + static_cast<int>(r.text.size()), 74 - static_cast<int>(r.text.size())),
                std::string(74 - r.text.size(), ' '))
          << run.caller.Dump();
      continue;
    }
    const int at = 78 - static_cast<int>(r.byline.size());
    EXPECT_EQ(s.TextAt(r.row, at, static_cast<int>(r.byline.size())), r.byline) << run.caller.Dump();
    EXPECT_EQ(s.Cell(r.row, at).pc_fg, 8) << "dimmed\n" << run.caller.Dump();
    EXPECT_EQ(s.Cell(r.row, 78).ch, U'│') << "the frame stays\n" << run.caller.Dump();
  }
  // The sysop's screen shows what the caller's does.
  if (!c.k.empty()) {
    EXPECT_TRUE(run.door->screen().Contains(c.k)) << run.door->Dump();
  }
  run.caller.Send("N");
  EXPECT_EQ(run.door->WaitForExit(kEnded), 0) << run.Dumps();
}

TEST_P(Byline, StandsFlushRightOnAPlainScreen) {
  const Case& c = GetParam();
  BylineRun run(c.toml, false);
  ASSERT_TRUE(run.caller.WaitForText("[Y/N]", kShown)) << run.Dumps();
  const std::string& bytes = run.caller.received().bytes();
  EXPECT_EQ(bytes.find('\x1B'), std::string::npos) << "no ANSI to a plain caller";
  for (const auto& [text, byline] :
       std::vector<std::pair<std::string, std::string>>{{"Wall comment K", c.k}, {"Wall comment J", c.j}}) {
    std::string row = " " + text;
    if (!byline.empty()) row += std::string(79 - row.size() - byline.size(), ' ') + byline;
    EXPECT_NE(bytes.find(row + "\r\n"), std::string::npos) << row << "\n" << EscapeBytes(bytes);
  }
  run.caller.Send("N");
  EXPECT_EQ(run.door->WaitForExit(kEnded), 0) << run.Dumps();
}

INSTANTIATE_TEST_SUITE_P(
    Settings, Byline,
    ::testing::Values(Case{"Off", "", "", "", ""},
                      Case{"Poster", "[wall]\nshow_poster = true\n", "Ada", "Bob (Far BBS)", "Cy Longname"},
                      Case{"Day", "[wall]\nshow_date = true\n", "02 Jan 27", "30 Dec 26", "30 Dec 26"},
                      // Line A's 60 characters leave room for its poster, not for the day too.
                      Case{"Both", "[wall]\nshow_poster = true\nshow_date = true\n", "Ada, 02 Jan 27",
                           "Bob (Far BBS), 30 Dec 26", "Cy Longname"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Without the settings the wall's bytes are what they were before wall.meta:
// what it knows changes nothing on the screen.
TEST(BylineOff, TheWallIsSentAsBefore) {
  std::string sent[2];
  for (int with_meta = 0; with_meta < 2; ++with_meta) {
    BylineRun run("", true, with_meta == 1);
    ASSERT_TRUE(run.caller.WaitForText("[Y/N]", kShown)) << run.Dumps();
    const std::string& bytes = run.caller.received().bytes();
    sent[with_meta] = bytes.substr(0, bytes.find("[Y/N]"));
    run.caller.Send("N");
    EXPECT_EQ(run.door->WaitForExit(kEnded), 0);
  }
  EXPECT_EQ(sent[1], sent[0]);
  EXPECT_EQ(sent[1].find("Ada"), std::string::npos);
}

}  // namespace
