// The wall end to end: the real binary, the sysop on a pseudo-terminal, the
// caller on a socket, the wall files in a scratch directory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/door_files.h"
#include "tests/support/door_run.h"
#include "tests/support/support.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const std::vector<std::string> kSampleWall = {
    "Welcome to the Tavrel Wall! Leave a line for the next caller.",
    "First! Great board, sysop.",
    "Anyone up for a game of Trade Wars tonight?",
    "The file section is amazing. Thanks for the uploads!",
    "Greetings from node 2.",
    "Remember: be excellent to each other.",
    "Who else still dials in at 2400 baud? Respect.",
    "New message bases are up in the sysop corner.",
    "The ANSI art here is top notch.",
    "Back after ten years. It feels like home.",
    "Keep the modems singing!",
};

// DOOR.SYS naming COM1 at 19200 for a caller, with the terminal line given.
std::string DoorSys(const std::string& graphics, const std::string& name = "Remote Caller") {
  return DoorSysFile({.node = "2",
                      .name = name,
                      .location = "Springfield",
                      .phone = "555-0100",
                      .security = "50",
                      .graphics = graphics,
                      .alias = "Handle"});
}

// The sample wall, run the way the README says: a local logon on a scratch
// copy of examples/.
DoorOptions ReadmeRun(const ScratchDir& dir) {
  DoorOptions options;
  options.program = std::string(TAVREL_SOURCE_DIR) + "/examples/local-logon.sh";
  options.env.push_back({"TAVREL_WALL", TAVREL_WALL_BINARY});
  options.env.push_back({"TAVREL_SCRATCH", dir.PathOf("sample-wall")});
  return options;
}

void LogOn(DoorProcess& door, const std::string& name) {
  ASSERT_TRUE(door.WaitForText("Please enter your name:", seconds(10))) << door.Dump();
  door.SendKeys(name + "\r");
}

TEST(WallLocal, ReadmeRunShowsTheWallAndPostsAComment) {
  ScratchDir dir;
  DoorProcess door(ReadmeRun(dir));
  LogOn(door, "Jo Sysop");
  ASSERT_TRUE(door.WaitForText("[Y/N]", seconds(10))) << door.Dump();
  const VtermScreen& s = door.screen();

  // The banner: the outer frame lit from the top left on the red band.
  ScreenCell top_left = s.Cell(1, 1);
  EXPECT_EQ(top_left.ch, U'┌');
  EXPECT_EQ(top_left.pc_fg, 7);
  EXPECT_EQ(top_left.pc_bg, 4);
  EXPECT_EQ(s.Cell(1, 79).ch, U'┐');
  EXPECT_EQ(s.Cell(1, 79).pc_fg, 0);
  EXPECT_EQ(s.Cell(21, 1).ch, U'└');
  EXPECT_EQ(s.Cell(7, 2).ch, U'┌');
  EXPECT_EQ(s.Cell(12, 78).ch, U'│');
  // The lines from row 9, oldest first, yellow and white in turn.
  for (int i = 0; i < 11; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(s.TextAt(9 + i, 4, static_cast<int>(kSampleWall[i].size())), kSampleWall[i]);
    EXPECT_EQ(s.Cell(9 + i, 4).pc_fg, i % 2 == 0 ? 14 : 15);
    EXPECT_EQ(s.Cell(9 + i, 4).pc_bg, 0);
  }
  EXPECT_NE(s.RowText(22).find("-= Do You Want To Add A Comment To The Tavrel Onliner Wall? [Y/N] =-"),
            std::string::npos);
  EXPECT_EQ(s.Cell(22, 8).pc_fg, 14);
  EXPECT_NE(s.RowText(24).find("Tavrel Wall"), std::string::npos) << s.Dump();
  EXPECT_NE(s.RowText(24).find("Jo Sysop"), std::string::npos);
  EXPECT_EQ(s.TextAt(25, 52, 7), "(LOCAL)");

  door.SendKeys("Y");
  ASSERT_TRUE(door.WaitForText("Enter:", seconds(5))) << door.Dump();
  door.SendKeys("Hello from the sysop\r");
  EXPECT_EQ(door.WaitForExit(seconds(15)), 0) << door.Dump();
  EXPECT_EQ(dir.ReadFile("sample-wall/wall.dat"), WallAfterPost(kSampleWall, "Hello from the sysop"));
  EXPECT_EQ(dir.ReadFile("sample-wall/user.log"), LogRecord("Jo Sysop", "Hello from the sysop"));
  // The committed samples are untouched.
  ScratchDir pristine;
  pristine.CopyExamples();
  EXPECT_EQ(pristine.ReadFile("wall.dat"), CrLfLines(kSampleWall));
  EXPECT_EQ(pristine.ReadFile("user.log"), "");
}

// In a locale that is not UTF-8 the sysop's screen keeps its boxes, drawn
// with the terminal's line-drawing set, and shows ASCII for the other
// pictures: cell for cell the UTF-8 screen, double lines made single.
TEST(WallLocal, NonUtf8LocaleDrawsBoxesWithLineDrawingAndTheRestInAscii) {
  const auto wall_screen = [](bool utf8) {
    ScratchDir dir;
    DoorOptions options = ReadmeRun(dir);
    if (!utf8) {
      options.env.push_back({"LANG", "C"});
      options.env.push_back({"LC_ALL", "C"});
    }
    DoorProcess door(options);
    LogOn(door, "Jo Sysop");
    EXPECT_TRUE(door.WaitForText("[Y/N]", seconds(10))) << door.Dump();
    std::vector<std::vector<ScreenCell>> cells(25, std::vector<ScreenCell>(80));
    for (int r = 1; r <= 25; ++r) {
      for (int c = 1; c <= 80; ++c) cells[r - 1][c - 1] = door.screen().Cell(r, c);
    }
    door.SendKeys("n");
    EXPECT_EQ(door.WaitForExit(seconds(15)), 0) << door.Dump();
    return cells;
  };
  const auto wide = wall_screen(true);
  const auto narrow = wall_screen(false);
  // The shapes a VT100 has, as a terminal shows them.
  const std::u32string single_lines = U"─│┌┐└┘├┤┬┴┼";
  const std::u32string vt100_pictures = U"◆▒°±·≤≥π£";
  int boxes = 0;
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) {
      SCOPED_TRACE(testing::Message() << "row " << r + 1 << " column " << c + 1);
      const char32_t w = wide[r][c].ch;
      const char32_t n = narrow[r][c].ch;
      EXPECT_EQ(narrow[r][c].pc_fg, wide[r][c].pc_fg);
      EXPECT_EQ(narrow[r][c].pc_bg, wide[r][c].pc_bg);
      if (w < 0x7F) {
        EXPECT_EQ(n, w);
      } else if (w >= 0x2500 && w <= 0x257F) {
        EXPECT_NE(single_lines.find(n), std::u32string::npos) << "U+" << std::hex << static_cast<int>(n);
        ++boxes;
      } else {
        EXPECT_TRUE((n > 0x20 && n < 0x7F && n != U'?') || vt100_pictures.find(n) != std::u32string::npos)
            << "U+" << std::hex << static_cast<int>(n) << " for U+" << static_cast<int>(w);
      }
    }
  }
  EXPECT_GT(boxes, 100) << "the banner's frames";
}

TEST(WallLocal, AnswerNLeavesBothFilesAlone) {
  ScratchDir dir;
  DoorProcess door(ReadmeRun(dir));
  LogOn(door, "Jo Sysop");
  ASSERT_TRUE(door.WaitForText("[Y/N]", seconds(10))) << door.Dump();
  door.SendKeys("x");  // not an answer: ignored
  door.SendKeys("n");
  EXPECT_EQ(door.WaitForExit(seconds(15)), 0) << door.Dump();
  EXPECT_EQ(dir.ReadFile("sample-wall/wall.dat"), CrLfLines(kSampleWall));
  EXPECT_EQ(dir.ReadFile("sample-wall/user.log"), "");
  EXPECT_TRUE(door.screen().Contains("=Tavrel=")) << door.Dump();
}

struct RemoteRun : DoorRun {
  explicit RemoteRun(const std::string& graphics, bool wall = true, bool log = true)
      : DoorRun(DoorFiles{.drop = {{"door.sys", DoorSys(graphics)}},
                          .wall = wall ? std::optional(CrLfLines(kSampleWall)) : std::nullopt,
                          .log = log ? std::optional<std::string>("") : std::nullopt}) {
    StartWithCaller();
  }
};

// The sysop's screen shows the caller's picture row for row while the
// comment is typed: "Enter:" and the comment behind it on row 23 of both,
// nothing scrolled up on either.
TEST(WallRemote, TheSysopSeesTheCommentWhereTheCallerDoes) {
  RemoteRun run("GR");
  CallerLine& caller = run.caller;
  ASSERT_TRUE(caller.WaitForText("[Y/N]", seconds(10))) << caller.Dump() << run.door->Dump();
  caller.Send("Y");
  caller.Send("side by side");
  ASSERT_TRUE(caller.WaitForText("side by side", seconds(5))) << caller.Dump();
  ASSERT_TRUE(run.door->WaitForText("side by side", seconds(5))) << run.door->Dump();
  ASSERT_TRUE(run.door->WaitForQuiet(std::chrono::milliseconds(50), seconds(5)));
  const VtermScreen& theirs = caller.screen();
  const VtermScreen& ours = run.door->screen();
  EXPECT_EQ(theirs.TextAt(23, 1, 20), "Enter: side by side ") << caller.Dump();
  for (int row = 1; row <= 23; ++row) {
    EXPECT_EQ(ours.RowText(row), theirs.RowText(row)) << "row " << row << "\n" << run.door->Dump() << caller.Dump();
  }
  caller.Send("\r");
  EXPECT_EQ(run.door->WaitForExit(seconds(15)), 0) << run.door->Dump();
}

TEST(WallRemote, AnsiCallerSeesTheBannerAndPosts) {
  RemoteRun run("GR");
  CallerLine& caller = run.caller;
  ASSERT_TRUE(caller.WaitForText("[Y/N]", seconds(10))) << caller.Dump() << run.door->Dump();
  const std::string& bytes = caller.received().bytes();
  // The ANSI screen: two clears (the second on black), then the banner.
  size_t banner = bytes.find("\x1B[?7h");
  ASSERT_NE(banner, std::string::npos) << EscapeBytes(bytes.substr(0, 200));
  const std::string banner_start = "\x1B[?7h\x1B[40m\x1B[2J\x1B[0;41m";
  EXPECT_EQ(bytes.substr(banner, banner_start.size()), banner_start);
  // A socket's terminal is asked first whether it takes UTF-8 (this one, a
  // CP437 terminal, moves two columns); the question is wiped, then the
  // screen is cleared.
  const std::string probe = "\x1B[6n\xC3\xA9\x1B[6n\b\b  \b\b";
  EXPECT_EQ(bytes.substr(0, probe.size()), probe) << EscapeBytes(bytes.substr(0, 60));
  EXPECT_EQ(bytes.find("\x1B[2J"), probe.size()) << EscapeBytes(bytes.substr(0, 60));

  const VtermScreen& s = caller.screen();
  EXPECT_EQ(s.Cell(1, 1).ch, U'┌');
  EXPECT_EQ(s.Cell(1, 1).pc_fg, 7);
  EXPECT_EQ(s.Cell(1, 1).pc_bg, 4);
  EXPECT_EQ(s.Cell(1, 40).ch, U'─');
  EXPECT_EQ(s.Cell(6, 6).ch, U'«');
  EXPECT_EQ(s.Cell(6, 6).pc_fg, 14);
  EXPECT_EQ(s.Cell(6, 9).pc_fg, 12);
  EXPECT_EQ(s.Cell(6, 8).pc_fg, 10);
  EXPECT_EQ(s.Cell(6, 74).ch, U'»');
  EXPECT_EQ(s.Cell(7, 78).ch, U'┐');
  EXPECT_EQ(s.Cell(7, 78).pc_fg, 7);
  EXPECT_EQ(s.Cell(20, 2).ch, U'└');
  EXPECT_EQ(s.Cell(20, 2).pc_fg, 0);
  EXPECT_EQ(s.Cell(21, 79).ch, U'┘');
  EXPECT_EQ(s.Cell(21, 79).pc_fg, 0);
  // The panel keeps the black of the cleared screen.
  EXPECT_EQ(s.Cell(8, 40).pc_bg, 0);
  EXPECT_EQ(s.TextAt(9, 4, static_cast<int>(kSampleWall[0].size())), kSampleWall[0]);
  EXPECT_EQ(s.Cell(9, 4).pc_fg, 14);
  EXPECT_EQ(s.Cell(10, 4).pc_fg, 15);

  caller.Send("Y");
  ASSERT_TRUE(caller.WaitForText("Enter:", seconds(5))) << caller.Dump();
  caller.Send("Greetings over the wire\r");
  EXPECT_EQ(run.door->WaitForExit(seconds(15)), 0) << run.door->Dump();
  EXPECT_EQ(run.dir.ReadFile("wall.dat"), WallAfterPost(kSampleWall, "Greetings over the wire"));
  EXPECT_EQ(run.dir.ReadFile("user.log"), LogRecord("Remote Caller", "Greetings over the wire"));
  // The sign-off reached the caller before the port was let go.
  EXPECT_TRUE(caller.screen().Contains("=Tavrel=")) << caller.Dump();
}

TEST(WallRemote, PlainCallerGetsThePlainScreen) {
  RemoteRun run("NG");
  CallerLine& caller = run.caller;
  ASSERT_TRUE(caller.WaitForText("[Y/N]", seconds(10))) << caller.Dump();
  const std::string& bytes = caller.received().bytes();
  EXPECT_EQ(bytes.find('\x1B'), std::string::npos) << EscapeBytes(bytes.substr(0, 200));
  EXPECT_EQ(bytes[0], '\x0C');
  // The box is drawn line by line, then the lines with a blank in front.
  EXPECT_NE(bytes.find(" " + kSampleWall[0] + "\r\n"), std::string::npos);
  EXPECT_NE(bytes.find(std::string("\xDA") + std::string(77, '\xC4') + "\xBF"), std::string::npos);
  caller.Send("q");
  caller.Send("y");
  ASSERT_TRUE(caller.WaitForText("Enter:", seconds(5))) << caller.Dump();
  caller.Send("plain and simple\r");
  EXPECT_EQ(run.door->WaitForExit(seconds(15)), 0) << run.door->Dump();
  EXPECT_EQ(run.dir.ReadFile("wall.dat"), WallAfterPost(kSampleWall, "plain and simple"));
}

TEST(WallRemote, MissingWallEndsWithTwoAfterTheBanner) {
  RemoteRun run("GR", /*wall=*/false);
  EXPECT_EQ(run.door->WaitForExit(seconds(15)), 2) << run.door->Dump();
  EXPECT_NE(run.caller.received().bytes().find("\x1B[0m"), std::string::npos);  // the banner's last row
  EXPECT_EQ(run.caller.received().bytes().find("[Y/N]"), std::string::npos);
}

// The log is asked before the wall changes: a missing user.log ends the door
// with 2 and the comment is not on the wall without its record.
TEST(WallRemote, MissingLogEndsWithTwoAndLeavesTheWallAlone) {
  RemoteRun run("GR", true, /*log=*/false);
  ASSERT_TRUE(run.caller.WaitForText("[Y/N]", seconds(10))) << run.caller.Dump();
  run.caller.Send("Y");
  ASSERT_TRUE(run.caller.WaitForText("Enter:", seconds(5)));
  run.caller.Send("no log here\r");
  EXPECT_EQ(run.door->WaitForExit(seconds(15)), 2) << run.door->Dump();
  EXPECT_EQ(run.dir.ReadFile("wall.dat"), CrLfLines(kSampleWall));
  EXPECT_FALSE(run.dir.Exists("user.log"));
}

}  // namespace
