// Pipe colour codes through the real door, in each [wall] pipe_codes mode:
// the wall as an ANSI caller's terminal and the sysop's screen show it, as
// a plain caller gets it, and the comment as wall.dat and user.log keep it.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/door_files.h"
#include "tests/support/door_run.h"
#include "tests/support/support.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kShown = 10s;
constexpr auto kEnded = 15s;

// The oldest line (row 9, yellow) holds codes of both kinds and text that
// is no code; the second (row 10, white) ends on a code.
const std::vector<std::string> kWall = {
    "|12red |17blue|16 back |24|5||",
    "plain |09ends blue",
    "three",
    "four",
    "five",
    "six",
    "seven",
    "eight",
    "nine",
    "ten",
    "eleven",
};
constexpr int kFirstRow = 9;
constexpr int kLineColumn = 4;

// What a screen cell holds.
struct Cell {
  int col;
  char32_t ch;
  int fg;
  int bg;
};

struct Mode {
  const char* name;
  std::optional<std::string> toml;  // nothing: no settings file
  // Rows 9 and 10 as an ANSI caller sees them from column 4, with cells.
  std::string row9;
  std::string row10;
  std::vector<Cell> cells9;
  std::vector<Cell> cells10;
  // The oldest line as a plain caller gets it, after its blank.
  std::string plainLine;
  // A comment typed, and the line wall.dat then ends with.
  std::string comment;
  std::string stored;
};

const std::string kTyped = "|14hi |03there||";

const std::vector<Mode>& Modes() {
  static const std::vector<Mode> modes = {
      {"no settings file",
       std::nullopt,
       kWall[0],
       kWall[1],
       {{4, U'|', 14, 0}, {7, U'r', 14, 0}, {14, U'b', 14, 0}},
       {{4, U'p', 15, 0}, {10, U'|', 15, 0}, {13, U'e', 15, 0}},
       kWall[0],
       kTyped,
       kTyped},
      {"keep",
       "[wall]\npipe_codes = \"keep\"\n",
       kWall[0],
       kWall[1],
       {{4, U'|', 14, 0}, {7, U'r', 14, 0}, {14, U'b', 14, 0}},
       {{4, U'p', 15, 0}, {10, U'|', 15, 0}, {13, U'e', 15, 0}},
       kWall[0],
       kTyped,
       kTyped},
      {"strip",
       "[wall]\npipe_codes = \"strip\"\n",
       kWall[0],
       kWall[1],
       {{4, U'|', 14, 0}, {7, U'r', 14, 0}, {14, U'b', 14, 0}},
       {{4, U'p', 15, 0}, {10, U'|', 15, 0}, {13, U'e', 15, 0}},
       kWall[0],
       kTyped,
       "hi there||"},
      {"colour",
       "[wall]\npipe_codes = \"colour\"\n",
       "red blue back |24|5||",
       "plain ends blue",
       // "red " in light red, "blue" light red on blue, " back |24|5||"
       // light red on black; the cell behind the line is the erased black.
       {{4, U'r', 12, 0},
        {7, U' ', 12, 0},
        {8, U'b', 12, 1},
        {11, U'e', 12, 1},
        {12, U' ', 12, 0},
        {18, U'|', 12, 0},
        {24, U'|', 12, 0}},
       {{4, U'p', 15, 0}, {9, U' ', 15, 0}, {10, U'e', 9, 0}, {18, U'e', 9, 0}},
       "red blue back |24|5||",
       kTyped,
       kTyped},
  };
  return modes;
}

// The wall above, a caller on a GR (ANSI) or NG (plain) terminal, and the
// settings file when there is one.
DoorFiles PipeFiles(const std::optional<std::string>& toml, const std::string& graphics) {
  DoorSysCall call;
  call.name = "Pipe Caller";
  call.graphics = graphics;
  return DoorFiles{.drop = {{"door.sys", DoorSysFile(call)}}, .wall = CrLfLines(kWall), .settings = toml};
}

void ExpectCells(const VtermScreen& s, int row, const std::vector<Cell>& cells, const char* side) {
  for (const Cell& c : cells) {
    SCOPED_TRACE(testing::Message() << side << " row " << row << " column " << c.col);
    const ScreenCell cell = s.Cell(row, c.col);
    EXPECT_EQ(cell.ch, c.ch);
    EXPECT_EQ(cell.pc_fg, c.fg);
    EXPECT_EQ(cell.pc_bg, c.bg);
  }
}

// Types the comment at the prompt and waits for the door's end.
void Post(DoorRun& run, const std::string& comment) {
  run.caller.Send("Y");
  ASSERT_TRUE(run.caller.WaitForText("Enter:", kShown)) << run.Dumps();
  run.caller.Send(comment + "\r");
  EXPECT_EQ(run.door->WaitForExit(kEnded), 0) << run.Dumps();
}

void PrintTo(const Mode& mode, std::ostream* os) { *os << mode.name; }

// Each mode a test of its own, so that they run side by side.
class PipeCodesMode : public ::testing::TestWithParam<Mode> {};

// An ANSI caller: the caller's terminal and the sysop's screen show the
// same cells, the codes as colours only in colour mode.
TEST_P(PipeCodesMode, AnAnsiCallerAndTheSysopSeeTheModesColours) {
  const Mode& mode = GetParam();
  DoorRun run(PipeFiles(mode.toml, "GR"));
  run.StartWithCaller();
  ASSERT_TRUE(run.AtThePrompt("Pipe Caller", kShown)) << run.Dumps();
  ASSERT_TRUE(run.door->WaitFor([](const VtermScreen& s) { return s.Contains("eleven"); }, kShown, "the wall"));
  for (const VtermScreen* s : {&run.caller.screen(), &run.door->screen()}) {
    const char* side = s == &run.caller.screen() ? "caller" : "sysop";
    EXPECT_EQ(s->TextAt(kFirstRow, kLineColumn, static_cast<int>(mode.row9.size()) + 1), mode.row9 + " ")
        << side << "\n"
        << s->Dump();
    EXPECT_EQ(s->TextAt(kFirstRow + 1, kLineColumn, static_cast<int>(mode.row10.size()) + 1), mode.row10 + " ") << side;
    ExpectCells(*s, kFirstRow, mode.cells9, side);
    ExpectCells(*s, kFirstRow + 1, mode.cells10, side);
    // The next line keeps its own colour, and the prompt its yellow.
    ExpectCells(*s, kFirstRow + 2, {{kLineColumn, U't', 14, 0}}, side);
    ExpectCells(*s, 22, {{10, U'D', 14, 0}}, side);
  }
  Post(run, mode.comment);
  EXPECT_EQ(run.dir.ReadFile("wall.dat"), WallAfterPost(kWall, mode.stored));
  EXPECT_EQ(run.dir.ReadFile("user.log"), LogRecord("Pipe Caller", mode.stored));
}

// A plain caller: no colour sequence at all, the codes taken out in colour
// mode and shown as typed otherwise; the sysop's screen shows the same.
TEST_P(PipeCodesMode, APlainCallerGetsNoColourAndTheCodesOnlyWhereTheyAreText) {
  const Mode& mode = GetParam();
  DoorRun run(PipeFiles(mode.toml, "NG"));
  run.StartWithCaller();
  ASSERT_TRUE(run.AtThePrompt("Pipe Caller", kShown)) << run.Dumps();
  const std::string& bytes = run.caller.received().bytes();
  EXPECT_EQ(bytes.find('\x1B'), std::string::npos) << EscapeBytes(bytes);
  EXPECT_NE(bytes.find("\r\n " + mode.plainLine + "\r\n"), std::string::npos) << EscapeBytes(bytes);
  EXPECT_TRUE(run.caller.screen().Contains(" " + mode.plainLine)) << run.caller.Dump();
  EXPECT_TRUE(run.door->screen().Contains(" " + mode.plainLine)) << run.door->Dump();
  Post(run, mode.comment);
  EXPECT_EQ(run.dir.ReadFile("wall.dat"), WallAfterPost(kWall, mode.stored));
}

std::string ModeName(const ::testing::TestParamInfo<Mode>& info) {
  std::string name;
  for (const char* c = info.param.name; *c != '\0'; ++c) name += *c == ' ' ? '_' : *c;
  return name;
}

INSTANTIATE_TEST_SUITE_P(PipeCodesDoor, PipeCodesMode, ::testing::ValuesIn(Modes()), ModeName);

// The eleven lines as the door has always written them, codes and all:
// on the ANSI screen each placed, in its colour, and ended by the line end
// in light grey; on the plain one each behind a blank.
std::string LinesAsTyped(const std::string& graphics) {
  const std::string yellow = "\x1B[0;1;33;40m", white = "\x1B[0;1;37;40m";
  std::string bytes;
  for (std::size_t i = 0; i < kWall.size(); ++i) {
    if (graphics == "NG") {
      bytes += " " + kWall[i] + "\r\n";
      continue;
    }
    const std::string& colour = i % 2 == 0 ? yellow : white;
    bytes += "\x1B[" + std::to_string(kFirstRow + static_cast<int>(i)) + ";" + std::to_string(kLineColumn) + "H" +
             colour + kWall[i] + "\x1B[0;37;40m\r\n" + colour;
  }
  return bytes;
}

// "keep" is the door as it always was, byte for byte: the lines as typed,
// and everything up to the prompt what a door without the settings file
// sends, on both presentations.
TEST(PipeCodesDoor, KeepSendsWhatTheDoorAlwaysSent) {
  for (const char* graphics : {"GR", "NG"}) {
    SCOPED_TRACE(graphics);
    std::vector<std::string> sent;
    for (const Mode& mode : {Modes()[0], Modes()[1]}) {
      DoorRun run(PipeFiles(mode.toml, graphics));
      run.StartWithCaller();
      ASSERT_TRUE(run.caller.WaitForText("[Y/N] =-", kShown)) << run.Dumps();
      const std::string& bytes = run.caller.received().bytes();
      sent.push_back(bytes.substr(0, bytes.find("[Y/N] =-")));
      EXPECT_NE(sent.back().find(LinesAsTyped(graphics)), std::string::npos) << EscapeBytes(sent.back());
      run.caller.Send("N");
      EXPECT_EQ(run.door->WaitForExit(kEnded), 0) << run.Dumps();
    }
    EXPECT_EQ(sent[0], sent[1]);
  }
}

// A value the door does not know: named with the file, line and key on
// standard error, and the wall is shown as typed.
TEST(PipeCodesDoor, AWrongValueIsNamedAndTheCodesStayText) {
  DoorRun run(PipeFiles("[wall]\npipe_codes = \"rainbow\"\n", "GR"));
  run.options.console = ConsoleMode::kPtyStderrPipe;
  run.StartWithCaller();
  ASSERT_TRUE(run.caller.WaitForText("[Y/N]", kShown)) << run.Dumps();
  EXPECT_EQ(run.caller.screen().TextAt(kFirstRow, kLineColumn, static_cast<int>(kWall[0].size())), kWall[0]);
  run.caller.Send("N");
  EXPECT_EQ(run.door->WaitForExit(kEnded), 0) << run.Dumps();
  const std::string& errors = run.door->errors().bytes();
  EXPECT_NE(errors.find("tavrel-wall.toml:2: [wall] pipe_codes: must be \"keep\", \"strip\" or \"colour\"; the "
                        "default holds"),
            std::string::npos)
      << errors;
}

}  // namespace
