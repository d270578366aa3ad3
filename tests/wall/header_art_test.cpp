// The board's header art: the SAUCE record taken off, the rows an art
// takes on the wall's 80-column screen, the cut below the room the wall
// leaves it, and what the sysop is told. Each fitted art is run through
// the real local ANSI interpreter too, which must leave its cursor where
// the fit says and write nothing below the room.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "doorkit/output/local_ansi.h"
#include "platform/clock.h"
#include "platform/console/console.h"
#include "tests/support/door_kit_reset.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/screen_memory.h"
#include "wall/header_art.h"
#include "wall/header_fit.h"

namespace {

std::string Lines(int from, int to, std::string_view end = "\r\n") {
  std::string s;
  for (int i = from; i <= to; ++i) s += "row " + std::to_string(i) + std::string(end);
  return s;
}

std::string Repeat(std::string_view piece, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += piece;
  return s;
}

// A SAUCE record as an art editor writes it, announcing comment_lines.
std::string SauceRecord(int comment_lines) {
  std::string r = "SAUCE00";
  const auto field = [&r](std::string_view text, std::size_t width) {
    r += std::string(text.substr(0, width)) + std::string(width - std::min(width, text.size()), ' ');
  };
  field("Tavrel Header", 35);
  field("An Artist", 20);
  field("A Group", 20);
  field("20260101", 8);
  r += std::string("\x10\x00\x00\x00", 4);  // file size
  r += '\x01';                              // data type: character
  r += '\x01';                              // file type: ANSi
  r += std::string("\x50\x00\x15\x00\x00\x00\x00\x00", 8);
  r += static_cast<char>(comment_lines);
  r += '\x00';  // flags
  r += std::string(22, '\0');
  return r;
}

std::string CommentBlock(int lines) {
  std::string b = "COMNT";
  for (int i = 0; i < lines; ++i) b += "a comment line of the artist's" + std::string(64 - 30, ' ');
  return b;
}

// ---- The fit -------------------------------------------------------------------

struct FitCase {
  const char* name;
  std::string art;
  std::string kept;  // what the fit keeps, with what it adds
  int rows;
  ArtEnd end = ArtEnd::Open;
  int room = kHeaderRoomAnsi;
  bool ansi = true;
  std::size_t capacity = 4096;
};

const std::string kReset = "\x1B[0m";

std::vector<FitCase> FitCases() {
  return {
      {"LinesWithCrLf", Lines(1, 3), Lines(1, 3), 3},
      {"ALoneLfIsALineEnd", Lines(1, 2, "\n"), Lines(1, 2), 2},
      {"AFullRowWrapsByItself", std::string(80, 'x') + std::string(80, 'y'),
       std::string(80, 'x') + std::string(80, 'y'), 2},
      // The console wraps at once: the line end after a full row ends the
      // empty row below it.
      {"ALineEndAfterAFullRowTakesARow", std::string(80, 'x') + "\r\nz", std::string(80, 'x') + "\r\nz", 3},
      {"CtrlZEndsTheArt", "top\r\n\x1Ahidden", "top\r\n", 1, ArtEnd::CtrlZ},
      {"CutBelowTheRoomWithTheColoursReset", "\x1B[1;33m" + Lines(1, 25), "\x1B[1;33m" + Lines(1, 21) + kReset, 21,
       ArtEnd::Rows},
      {"LineEndsPastTheLastRowAreCut", Lines(1, 21) + "\r\n\r\n", Lines(1, 21) + "\r" + kReset, 21, ArtEnd::Rows},
      {"AMoveBelowTheRoomGoesWithItsSequence", "top\x1B[30;1Hlow", "top" + kReset, 1, ArtEnd::Rows},
      // 300 is 44 to the console, which takes the low byte; the caller's
      // terminal goes to its bottom.
      {"AMoveTheConsoleWouldMisreadIsCutToo", "top\x1B[300;1Hlow", "top" + kReset, 1, ArtEnd::Rows},
      {"AMoveDownFromTheLastRow", Lines(1, 21) + "\x1B[A\x1B[5B", Lines(1, 21) + "\x1B[A" + kReset, 21, ArtEnd::Rows},
      {"ACursorAtTheStartOfTheNextRowTakesNothing", "\x1B[21;79HX\x1B[22;1H", "\x1B[21;79HX\x1B[22;1H", 21},
      {"ACursorInsideTheNextRowTakesIt", "\x1B[21;79HX\x1B[22;2H", "\x1B[21;79HX" + kReset, 21, ArtEnd::Rows},
      {"AClearHomesTheCursor", Lines(1, 21) + "\x1B[2J" + Lines(1, 3), Lines(1, 21) + "\x1B[2J" + Lines(1, 3), 21},
      {"AFormFeedHomesTheCursor", Lines(1, 21) + "\f" + "again", Lines(1, 21) + "\f" + "again", 21},
      {"TheSavedPositionComesBack", "\x1B[5;10Hx\x1B[s\x1B[20;1Hy\x1B[uz", "\x1B[5;10Hx\x1B[s\x1B[20;1Hy\x1B[uz", 20},
      {"ATabNearTheEndWraps", std::string(75, 'a') + "\tb", std::string(75, 'a') + "\tb", 2},
      // The interpreter breaks the sequence off at "?" and shows the rest.
      {"AQuestionMarkShowsWhatFollows", Lines(1, 20) + "\x1B[?7h", Lines(1, 20) + "\x1B[?7h", 21},
      {"AnUnfinishedSequenceIsTakenOff", "art\x1B[1;3", "art" + kReset, 1},
      // Each ESC of a run shows the one before it, and the last waits: a
      // cut takes the whole run, glyphs and all, off.
      {"ARunOfEscapesIsCutWhole", Lines(1, 20) + std::string(79, 'x') + "\x1B\x1B\x1B",
       Lines(1, 20) + std::string(79, 'x') + kReset, 21, ArtEnd::Rows},
      {"ABackspaceErases", "ab\b\bc", "ab\b\bc", 1},
      {"AnEscapeBeforeALetterShowsBoth", "\x1Bx", "\x1Bx", 1},
      {"PlainArtEndsAtTheStartOfARow", "one\r\ntwo", "one\r\ntwo\r\n", 2, ArtEnd::Open, kHeaderRoomPlain, false},
      {"PlainArtIsCutAtTheBoxsRows", Lines(1, 10), Lines(1, 6), 6, ArtEnd::Rows, kHeaderRoomPlain, false},
      // 10-byte sequences in a buffer that keeps 32 bytes before its
      // reserve: three whole ones, never a piece of the fourth.
      {"AFullBufferEndsBetweenSequences", Repeat("\x1B[0;1;33mX", 5), Repeat("\x1B[0;1;33mX", 3) + kReset, 1,
       ArtEnd::Full, kHeaderRoomAnsi, true, 40},
  };
}

// The case's name in the test's output, rather than its bytes.
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

std::string Fitted(const FitCase& c, ArtFit* out = nullptr) {
  std::vector<std::uint8_t> buffer(c.capacity);
  ArtFit fit = ArtFitInto(buffer.data(), buffer.size(), c.room);
  for (char ch : c.art) {
    if (!ArtFitByte(fit, static_cast<std::uint8_t>(ch))) break;
  }
  ArtFitFinish(fit, c.ansi);
  if (out != nullptr) *out = fit;
  return std::string(reinterpret_cast<const char*>(buffer.data()), fit.length);
}

class HeaderFitTest : public ::testing::TestWithParam<FitCase> {
 protected:
  void SetUp() override {
    ResetDoorKit(clock_);
    OpenDoorWindow();
  }
  void TearDown() override { ReleaseDoorKit(); }
  ManualClock clock_;
};

TEST_P(HeaderFitTest, KeepsWhatFitsTheRoom) {
  const FitCase& c = GetParam();
  ArtFit fit;
  const std::string kept = Fitted(c, &fit);
  EXPECT_EQ(kept, c.kept);
  EXPECT_EQ(fit.screen.rows, c.rows);
  EXPECT_EQ(fit.end, c.end);
  EXPECT_LE(fit.length, c.capacity);
  // What was kept fits as it is, given the room its end took.
  FitCase again = c;
  again.art = kept;
  again.capacity += kArtReserve;
  EXPECT_EQ(Fitted(again), kept);
}

// The sysop's screen: the door window after the kept bytes, in pieces as
// the door writes them. The interpreter's cursor is the fit's, and the
// rows below the room hold nothing (the window starts blank).
TEST_P(HeaderFitTest, TheLocalInterpreterAgrees) {
  const FitCase& c = GetParam();
  ArtFit fit;
  const std::string kept = Fitted(c, &fit);
  for (std::size_t at = 0; at < kept.size(); at += ShortString::kCapacity) {
    LocalAnsiWrite(ShortString(std::string_view(kept).substr(at, ShortString::kCapacity)));
  }
  EXPECT_EQ(con_where_x(), fit.screen.col);
  EXPECT_EQ(con_where_y(), fit.screen.row);
  for (int row = c.room + 1; row <= 23; ++row) EXPECT_EQ(RowText(row), "") << "row " << row;
}

INSTANTIATE_TEST_SUITE_P(Cases, HeaderFitTest, ::testing::ValuesIn(FitCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The model of the interpreter, step by step against the real one on a
// text with every kind of byte in it: after every byte the two cursors
// stand on the same cell.
TEST_F(HeaderFitTest, EveryByteMovesTheCursorAsTheInterpreterDoes) {
  const std::string text =
      "ab\tc\x1B[5;70Hxyz\x1B[2Cq\x1B[3Dr\x1B[Bs\x1B[2At\x1B[s\x1B[10;1H\x1B[u" + std::string(20, '#') +
      "\b\x7F\x1B\x1B[K\x1B[;5H\x1B[5;H\x1B[7H\x1B[0A\x1B[m\x1B[1;31;44mcolour\x1B[0m\x01\x0B\x07" +
      "\x1B[99C\x1B[300D\x1B[s\x1B[1s\x1B[1u\x1B[2J\x1B[H\x1B[Fz\x1B[3;4Fw\x1B x";
  ArtScreen model;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<std::uint8_t>(text[i]);
    ArtStep(model, c);
    LocalAnsiChar(c);
    ASSERT_EQ(con_where_x(), model.col) << "byte " << i;
    ASSERT_EQ(con_where_y(), model.row) << "byte " << i;
  }
  EXPECT_EQ(model.state, ArtState::Idle);
}

// ---- SAUCE -----------------------------------------------------------------------

TEST(Sauce, TheRecordIsKnownByItsIdAndGivesItsCommentCount) {
  const std::string with_two = SauceRecord(2);
  EXPECT_EQ(SauceCommentLines(reinterpret_cast<const std::uint8_t*>(with_two.data())), 2);
  std::string other = with_two;
  other[6] = '1';  // "SAUCE01"
  EXPECT_EQ(SauceCommentLines(reinterpret_cast<const std::uint8_t*>(other.data())), -1);
  EXPECT_EQ(SauceCommentBlockSize(2), 5u + 128u);
  EXPECT_TRUE(IsSauceCommentBlock(reinterpret_cast<const std::uint8_t*>("COMNT")));
  EXPECT_FALSE(IsSauceCommentBlock(reinterpret_cast<const std::uint8_t*>("COMMT")));
}

// ---- The file read at start ----------------------------------------------------

class HeaderFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDoorKit(clock_);
    OpenDoorWindow();
    ASSERT_EQ(getcwd(home_, sizeof home_), home_);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  }
  void TearDown() override {
    wallProgram = {};
    ASSERT_EQ(chdir(home_), 0);
    ReleaseDoorKit();
  }
  static std::string Art() { return std::string(reinterpret_cast<const char*>(headerArt.art), headerArt.length); }

  ManualClock clock_;
  ScratchDir dir_;
  char home_[4096] = {};
};

struct FileCase {
  const char* name;
  std::string file;
  std::string art;      // what the door keeps to show; empty: the built-in banner
  std::string message;  // what the sysop is told; empty: nothing
};

const std::string kArt = "\x1B[1;33;44mTavrel BBS\x1B[0m\r\n";
const std::string kNothing =
    "[wall] header: wall.ans: nothing to show (empty, or a SAUCE record alone); "
    "the built-in banner is shown";

std::vector<FileCase> FileCases() {
  // Long enough to hold a block of 3 comment lines, and the tall art longer
  // than a piece of the file as it is read.
  const std::string lines = Repeat(std::string(70, 'p') + "\r\n", 4);
  const std::string row = std::string(70, '=') + "\r\n";
  return {
      {"NoRecord", kArt, kArt, ""},
      {"ARecordWithoutCtrlZ", kArt + SauceRecord(0), kArt, ""},
      {"ARecordAfterCtrlZ", kArt + "\x1A" + SauceRecord(0), kArt, ""},
      {"CommentsAndRecordAfterCtrlZ", kArt + "\x1A" + CommentBlock(2) + SauceRecord(2), kArt, ""},
      {"CommentsAndRecordWithoutCtrlZ", kArt + CommentBlock(2) + SauceRecord(2), kArt, ""},
      // A count whose block is not in front: the record alone goes.
      {"ACountWithoutItsBlock", lines + SauceRecord(3), lines, ""},
      {"AnIdInAShortFileIsArt", "ab SAUCE00", "ab SAUCE00", ""},
      {"ARecordAlone", SauceRecord(0), "", kNothing},
      {"AnEmptyFile", "", "", kNothing},
      {"ATallArtOverPieces", Repeat(row, 40) + "\x1A" + SauceRecord(0), Repeat(row, 21) + kReset,
       "[wall] header: wall.ans: taller than the 21 rows the wall leaves it; its first 21 rows are shown"},
  };
}

TEST_F(HeaderFileTest, TheArtWithoutItsRecord) {
  for (const FileCase& c : FileCases()) {
    SCOPED_TRACE(c.name);
    dir_.WriteFile("wall.ans", c.file);
    const ShortString message = ReadHeaderArt("[wall] header", "wall.ans", true);
    EXPECT_EQ(message.view(), c.message);
    EXPECT_EQ(HeaderArtLoaded(), !c.art.empty());
    EXPECT_EQ(Art(), c.art);
  }
}

TEST_F(HeaderFileTest, AFileThatCannotBeReadLeavesTheBanner) {
  dir_.MakeDir("adir");
  const struct {
    const char* path;
    const char* message;
  } cases[] = {
      {"none.ans", "[wall] header: none.ans: no such file; the built-in banner is shown"},
      {"nodir/wall.ans", "[wall] header: nodir/wall.ans: no such directory; the built-in banner is shown"},
      {"adir", "[wall] header: adir: access denied (not a plain file, or not readable); the built-in banner is shown"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ReadHeaderArt("[wall] header", c.path, true).view(), c.message);
    EXPECT_FALSE(HeaderArtLoaded());
  }
}

// More than the buffer holds: cut between two sequences, the colours reset.
TEST_F(HeaderFileTest, ALongFileIsCutToTheBuffer) {
  dir_.WriteFile("wall.ans", Repeat("\x1B[0;1;33;44m", 4000));  // 48000 bytes, no glyph
  const ShortString message = ReadHeaderArt("[wall] header", "wall.ans", true);
  ASSERT_TRUE(HeaderArtLoaded());
  const std::string art = Art();
  ASSERT_LE(art.size(), kHeaderArtCapacity);
  EXPECT_GT(art.size(), kHeaderArtCapacity - 20);
  EXPECT_EQ(art.substr(art.size() - kReset.size()), kReset);
  EXPECT_EQ((art.size() - kReset.size()) % 12, 0u) << "a sequence split";
  EXPECT_EQ(message.view(), "[wall] header: wall.ans: longer than the 32768 bytes the door keeps; its first " +
                                std::to_string(art.size()) + " bytes are shown");
}

// The presentation picks its file; its problem is a start-up line.
TEST_F(HeaderFileTest, EachPresentationReadsItsOwnFile) {
  dir_.WriteFile("wall.ans", kArt);
  dir_.WriteFile("wall.asc", "plain art\r\n");
  settings.wall.header = "wall.ans";
  settings.wall.headerPlain = "wall.asc";
  LoadHeaderArt(true);
  EXPECT_EQ(Art(), kArt);
  LoadHeaderArt(false);
  EXPECT_EQ(Art(), "plain art\r\n");
  settings.wall.headerPlain = "";
  headerArt.loaded = false;
  LoadHeaderArt(false);
  EXPECT_FALSE(HeaderArtLoaded());
  EXPECT_EQ(RowText(1), "");

  settings.path = "tavrel-wall.toml";
  settings.wall.headerPlain = "gone.asc";
  settings.wall.headerPlainLine = 3;
  LoadHeaderArt(false);
  EXPECT_FALSE(HeaderArtLoaded());
  // The line wraps at the window's edge.
  EXPECT_EQ(TextAt(1, 1, 80) + RowText(2),
            "\xFE tavrel-wall.toml:3: [wall] header_plain: gone.asc: no such file; the built-in banner is shown");
}

}  // namespace
