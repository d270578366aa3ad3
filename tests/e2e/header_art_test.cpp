// [wall] header and header_plain through the real door: a caller on a
// socket, the screens as the caller's DOS ANSI terminal and the sysop's
// console show them, and what the sysop is told at start.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/dos_view.h"
#include "tests/support/door_files.h"
#include "tests/support/door_run.h"
#include "tests/support/support.h"
#include "wall/banner.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kShown = 10s;
constexpr auto kEnded = 10s;
constexpr const char* kCaller = "Ada Lovelace";

std::string Repeat(std::string_view piece, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += piece;
  return s;
}

// A SAUCE record with its comment block, behind the Ctrl-Z as an art
// editor saves them, or without it as some tools leave them.
std::string Sauce(bool ctrl_z) {
  std::string comments = "COMNT" + std::string("drawn for the wall by the artist") + std::string(64 - 32, ' ');
  std::string record = "SAUCE00" + std::string("Tavrel Header") + std::string(35 - 13, ' ') + "The Artist" +
                       std::string(20 - 10, ' ') + std::string(20, ' ') + "20260101";
  record += std::string("\0\0\0\0\x01\x01\x50\0\x15\0\0\0\0\0\x01\0", 16);  // size, types, 80 x 21, 1 comment
  record += std::string(22, '\0');
  return (ctrl_z ? "\x1A" : "") + comments + record;
}

// Eight rows of ANSI art: a title in yellow on blue, a full row of red
// half blocks that wraps by itself, a cyan word, and blank rows.
const std::string kAnsiArt = "\x1B[0;1;33;44m TAVREL BBS \x1B[0m\r\n\x1B[0;31m" + std::string(80, '\xDF') +
                             "\x1B[0;36mcyan\x1B[0m\r\n" + Repeat("\r\n", 5) + Sauce(true);
const std::string kPlainArt = "+--------+\r\n| PLAIN  |\r\n+--------+\r\n" + Sauce(false);

std::string NumberedRows(std::string_view colour, int rows) {
  std::string s;
  for (int i = 1; i <= rows; ++i) s += std::string(colour) + (i < 10 ? "row 0" : "row ") + std::to_string(i) + "\r\n";
  return s;
}

std::string Builtin(bool ansi) {
  std::string s;
  if (ansi) {
    for (int row = 1; row <= kBannerRows; ++row) s += std::string(BannerRow(row).view());
  } else {
    s = "\xDA" + std::string(kArtWidth, '\xC4') + "\xBF\r\n";
    for (int row = 1; row <= kArtRows; ++row) s += "\xB3" + std::string(ArtRow(row).view()) + "\xB3\r\n";
    s += "\xC0" + std::string(kArtWidth, '\xC4') + "\xD9\r\n";
  }
  return s;
}

struct CellWant {
  int row;
  int col;
  char32_t ch;
  int fg = -1;  // -1: not looked at
  int bg = -1;
};

struct HeaderCase {
  const char* name;
  const char* graphics;  // DOOR.SYS line 20: "GR" ANSI, "NG" plain
  std::string settings;  // tavrel-wall.toml; empty: none
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<CellWant> cells;          // on both screens
  int wall_row;                         // where "Wall comment A" stands on both
  std::vector<std::string> never_sent;  // bytes the caller never gets
  bool builtin;                         // the banner (or the plain box) went out as always
  std::string message;                  // the sysop's line at start; empty: none about a header
};

const char* kBothHeaders = "[wall]\nheader = \"wall.ans\"\nheader_plain = \"wall.asc\"\n";

std::vector<HeaderCase> Cases() {
  const std::vector<std::pair<std::string, std::string>> both = {{"wall.ans", kAnsiArt}, {"wall.asc", kPlainArt}};
  return {
      {"AnAnsiCallerSeesTheArt",
       "GR",
       kBothHeaders,
       both,
       {{1, 2, U'T', 14, 1}, {1, 11, U'S', 14, 1}, {2, 1, U'▀', 4, 0}, {2, 80, U'▀', 4, 0}, {3, 1, U'c', 3, 0}},
       9,
       {"SAUCE", "COMNT", "The Artist", "PLAIN"},
       false,
       ""},
      {"APlainCallerGetsThePlainHeader",
       "NG",
       kBothHeaders,
       both,
       {{1, 1, U'+'}, {2, 3, U'P'}, {3, 10, U'+'}},
       4,
       {"SAUCE", "COMNT", "The Artist", "TAVREL", "\x1B"},
       false,
       ""},
      {"AMissingFileLeavesTheBanner",
       "GR",
       "[wall]\nheader = \"missing.ans\"\n",
       {},
       {{1, 1, U'┌', 7, 4}, {21, 79, U'┘', 0, 4}},
       9,
       {},
       true,
       "tavrel-wall.toml:2: [wall] header: missing.ans: no such file; the built-in banner is shown"},
      {"ATallHeaderIsCut",
       "GR",
       "[wall]\nheader = \"tall.ans\"\n",
       {{"tall.ans", NumberedRows("\x1B[0;32m", 30)}},
       {{1, 1, U'r', 2, 0}, {20, 5, U'2', 2, 0}, {21, 1, U'r', 2, 0}, {21, 6, U'1', 2, 0}},
       9,
       {"row 22"},
       false,
       "tavrel-wall.toml:2: [wall] header: tall.ans: taller than the 21 rows the wall leaves it; its first 21 rows are "
       "shown"},
      {"ATallPlainHeaderIsCut",
       "NG",
       "[wall]\nheader_plain = \"tall.asc\"\n",
       {{"tall.asc", NumberedRows("", 10)}},
       {{1, 5, U'0'}, {6, 6, U'6'}},
       7,
       {"row 07"},
       false,
       "tavrel-wall.toml:2: [wall] header_plain: tall.asc: taller than the 6 rows the wall leaves it; its first 6 rows "
       "are shown"},
      // Without the setting of its own presentation the caller's screen is
      // the door's as it always was.
      {"NoHeaderKeepsTheBanner", "GR", "", {}, {{1, 1, U'┌', 7, 4}}, 9, {}, true, ""},
      {"APlainHeaderLeavesTheAnsiBanner",
       "GR",
       "[wall]\nheader_plain = \"wall.asc\"\n",
       both,
       {{1, 1, U'┌', 7, 4}},
       9,
       {"PLAIN"},
       true,
       ""},
      {"NoHeaderKeepsTheBox", "NG", "", {}, {{1, 1, U'┌'}, {6, 79, U'┘'}}, 7, {}, true, ""},
  };
}

// The case's name in the test's output, rather than its bytes.
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

DoorFiles Files(const HeaderCase& c) {
  DoorSysCall call;
  call.name = kCaller;
  call.graphics = c.graphics;
  DoorFiles files{.drop = {{"door.sys", DoorSysFile(call)}}};
  if (!c.settings.empty()) files.settings = c.settings;
  return files;
}

void ExpectCell(const VtermScreen& s, const CellWant& want, const char* side) {
  const ScreenCell cell = s.Cell(want.row, want.col);
  SCOPED_TRACE(testing::Message() << side << " row " << want.row << " column " << want.col);
  EXPECT_EQ(static_cast<std::uint32_t>(cell.ch), static_cast<std::uint32_t>(want.ch)) << s.Dump();
  if (want.fg >= 0) {
    EXPECT_EQ(cell.pc_fg, want.fg);
  }
  if (want.bg >= 0) {
    EXPECT_EQ(cell.pc_bg, want.bg);
  }
}

class HeaderArt : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderArt, TheCallerAndTheSysopSeeIt) {
  const HeaderCase& c = GetParam();
  DoorRun run(Files(c));
  for (const auto& [name, bytes] : c.files) run.dir.WriteFile(name, bytes);
  run.options.console = ConsoleMode::kPtyStderrPipe;
  run.StartWithCaller();
  ASSERT_TRUE(run.AtThePrompt(kCaller, kShown)) << run.Dumps();

  DosView theirs;
  theirs.Update(run.caller.received());
  const VtermScreen& ours = run.door->screen();
  for (const CellWant& want : c.cells) {
    ExpectCell(theirs.screen(), want, "caller");
    ExpectCell(ours, want, "sysop");
  }
  const int wall_col = c.graphics == std::string("GR") ? 4 : 2;
  EXPECT_EQ(theirs.screen().TextAt(c.wall_row, wall_col, 14), "Wall comment A") << theirs.screen().Dump();
  EXPECT_EQ(ours.TextAt(c.wall_row, wall_col, 14), "Wall comment A") << ours.Dump();
  // The status line is where it was: nothing scrolled the sysop's window.
  EXPECT_EQ(ours.TextAt(24, 2, 12), kCaller);

  const std::string& sent = run.caller.received().bytes();
  for (const std::string& never : c.never_sent) {
    EXPECT_EQ(sent.find(never), std::string::npos) << EscapeBytes(never);
  }
  EXPECT_EQ(sent.find(Builtin(c.graphics == std::string("GR"))) != std::string::npos, c.builtin);

  run.caller.Send("N");
  EXPECT_EQ(run.door->WaitForExit(kEnded), 0) << run.Dumps();
  const std::string& errors = run.door->errors().bytes();
  if (c.message.empty()) {
    EXPECT_EQ(errors.find("[wall] header"), std::string::npos) << errors;
  } else {
    EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
    EXPECT_EQ(errors.find("[wall] header"), errors.rfind("[wall] header")) << "one message: " << errors;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, HeaderArt, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
