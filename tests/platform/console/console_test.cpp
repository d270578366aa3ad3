// The console's screen: writing, wrap and scroll inside the window, the
// control bytes, clears, cursor moves, numbers, line input, the two video
// pages and the copy of messages to standard error.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/console/console.h"

namespace {

// Segments of the two text pages. Every other segment tried below has no page and yields null.
constexpr std::uint16_t kColour = 0xB800;
constexpr std::uint16_t kMono = 0xB000;

// Finds a cell in the page now in use, in whole-screen coordinates from 1, column first. A row is
// 80 cells of two bytes, character then attribute, so column 3 of row 2 is at offset 160 + 4.
const std::uint8_t* Cell(int col, int row) {
  return video_memory(video_segment_in_use()) + (row - 1) * 160 + (col - 1) * 2;
}

// count characters of a row from col, whole-screen coordinates.
std::string TextAt(int col, int row, int count) {
  std::string text;
  for (int c = col; c < col + count; ++c) text += static_cast<char>(Cell(c, row)[0]);
  return text;
}

// Trailing blanks are cut. On a blank row the search returns npos, and adding 1 wraps it to 0, so
// the whole text is erased and the result is empty.
std::string RowText(int row) {
  std::string text = TextAt(1, row, kScreenColumns);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The length goes along with the pointer, so zero bytes inside the text are written too.
void Write(const std::string& bytes) {
  con_write(ShortString(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// Every row of the screen carries its own letter: row 1 "A...", row 2 "B...".
void FillRowsWithLetters() {
  // The whole-screen window stays set on return, so a test that needs another one sets it
  // afterwards.
  con_window(1, 1, 80, 25);
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenColumns; ++col) {
      // The last cell would scroll the screen; place it directly.
      std::uint8_t* cell = video_memory(video_segment_in_use()) + (row - 1) * 160 + (col - 1) * 2;
      cell[0] = static_cast<std::uint8_t>('A' + row - 1);
      cell[1] = 0x07;
    }
  }
}

// The console is global state. Resetting it on both sides keeps a test's window, attribute, cursor
// and pages from reaching the next one.
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { con_reset_headless(); }
  void TearDown() override { con_reset_headless(); }
};

// ---- Writing ------------------------------------------------------------------

struct Expect {
  int col, row;  // whole screen
  std::string text;
};

// Two coordinate systems meet here: start and cursor count from the window's corner, the cells
// from the screen's. With a window at 11,6, start 2,3 is cell 12,8.
struct WriteCase {
  const char* name;
  int x1, y1, x2, y2;    // the window
  int start_x, start_y;  // relative to it
  std::string bytes;
  std::vector<Expect> cells;
  int cursor_x, cursor_y;  // relative
};

// GoogleTest picks this up to print a case by its name instead of dumping its bytes.
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class ConsoleWriteTest : public ConsoleTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(ConsoleWriteTest, CellsAndCursor) {
  const WriteCase& c = GetParam();
  // The window comes first because setting it homes the cursor and the start position is relative
  // to it.
  con_window(c.x1, c.y1, c.x2, c.y2);
  con_goto_xy(c.start_x, c.start_y);
  Write(c.bytes);
  for (const Expect& e : c.cells) {
    // Blanks in the expected text count too: they show that the cells beside the written ones were
    // left alone.
    EXPECT_EQ(TextAt(e.col, e.row, static_cast<int>(e.text.size())), e.text)
        << "at column " << e.col << ", row " << e.row;
  }
  EXPECT_EQ(con_where_x(), c.cursor_x);
  EXPECT_EQ(con_where_y(), c.cursor_y);
}

// Wrapping happens as soon as the last column is filled, not at the next character. In the window
// 10,5-14,8, five letters fill row 5 and "FG" goes to row 6. A Z in the bottom-right cell
// therefore scrolls at once and ends up in row 7. Only BEL, BS, LF and CR act; the other control
// bytes, NUL included, take a cell each, so six of them leave the cursor at column 7.
const WriteCase kWriteCases[] = {
    {"PlainText", 1, 1, 80, 25, 1, 1, "Hello", {{1, 1, "Hello "}}, 6, 1},
    {"RelativeToWindow", 11, 6, 30, 10, 2, 3, "ab", {{12, 8, "ab"}, {1, 1, " "}}, 4, 3},
    {"WrapsAtNarrowWindowEdge", 10, 5, 14, 8, 1, 1, "ABCDEFG", {{9, 5, " ABCDE "}, {10, 6, "FG "}}, 3, 2},
    {"LastColumnWrapsAtOnce", 1, 1, 80, 25, 80, 1, "X", {{80, 1, "X"}}, 1, 2},
    {"LastCellOfWindowScrolls", 10, 5, 14, 8, 5, 4, "Z", {{14, 7, "Z"}, {10, 8, "     "}}, 1, 4},
    {"CrGoesToWindowColumnOne", 10, 1, 40, 25, 5, 3, "ab\rc", {{10, 3, "c   ab"}}, 2, 3},
    {"LfKeepsTheColumn", 1, 1, 80, 25, 5, 3, "a\nb", {{5, 3, "a "}, {6, 4, "b"}}, 7, 4},
    {"BsStepsLeftWithoutErasing", 1, 1, 80, 25, 1, 1, "AB\b", {{1, 1, "AB"}}, 2, 1},
    {"BsStopsAtWindowColumnOne", 10, 1, 40, 25, 1, 1, "\b\bQ", {{9, 1, " Q"}}, 2, 1},
    {"BelNeitherShowsNorMoves", 1, 1, 80, 25, 1, 1, "A\aB", {{1, 1, "AB "}}, 3, 1},
    {"ControlBytesShowAsGlyphs",
     1,
     1,
     80,
     25,
     1,
     1,
     std::string("\x01\x1b\t\x0c\x00\x7f", 6),
     {{1, 1, std::string("\x01\x1b\t\x0c\x00\x7f", 6)}},
     7,
     1},
    {"LfAtBottomScrollsWindow", 1, 1, 80, 3, 1, 3, "x\ny", {{1, 2, "x"}, {1, 3, " y"}}, 3, 3},
};

INSTANTIATE_TEST_SUITE_P(Console, ConsoleWriteTest, ::testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A run of bytes written in one call lands exactly as the same bytes written
// one at a time: cells of both pages, cursor and attribute, in windows from
// the whole screen down to a single cell, across wraps, scrolls and the
// control bytes that act.
TEST_F(ConsoleTest, RunWritesWhatCharacterWritesWrite) {
  // Builds random text, writes it once with con_write_run and once character by character from the
  // same start, and compares everything visible. The character path serves as the reference for
  // the run path.
  struct Window {
    int x1, y1, x2, y2;
  };
  // The shapes include a single column, a single row and a single cell, where every glyph wraps
  // and scrolls.
  const Window kWindows[] = {{1, 1, 80, 25},  {1, 1, 80, 23},  {10, 5, 14, 8},
                             {80, 1, 80, 25}, {1, 25, 80, 25}, {7, 7, 7, 7}};
  // Mostly glyphs, with the four bytes that act and a few other controls.
  const std::uint8_t kAlphabet[] = {'a',  'b',  'Z',  ' ',  0xC4, 0xFF, 0x01, 0x00,
                                    0x1B, 0x7F, '\t', 0x0C, '\a', '\b', '\n', '\r'};
  // A fixed seed makes each run draw the same bytes, so a failing window and round can be
  // repeated. The upper bits are used because the low bits of such a generator repeat quickly.
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  struct Picture {
    std::vector<std::uint8_t> colour, mono;
    int x, y;
    std::uint8_t attr;
  };
  // Copies both pages, since the memory itself is overwritten by the next pass. Comparing the page
  // not in use as well catches a write that lands in the wrong one.
  auto picture = [] {
    return Picture{std::vector<std::uint8_t>(video_memory(kColour), video_memory(kColour) + kScreenBytes),
                   std::vector<std::uint8_t>(video_memory(kMono), video_memory(kMono) + kScreenBytes), con_where_x(),
                   con_where_y(), con_text_attr()};
  };
  for (const Window& w : kWindows) {
    for (int round = 0; round < 40; ++round) {
      // The same bytes, in the same pieces, at the same start, both ways.
      std::vector<std::vector<std::uint8_t>> pieces(1 + next() % 6);
      // Between one and six pieces of 0 to 299 bytes: some may be empty, others run over several
      // rows.
      for (auto& piece : pieces) {
        piece.resize(next() % 300);
        // One byte in four comes from the table above and the rest are capital letters, so acting
        // bytes turn up between runs of plain glyphs.
        for (auto& b : piece)
          b = next() % 4 == 0 ? kAlphabet[next() % sizeof kAlphabet] : static_cast<std::uint8_t>('A' + next() % 26);
      }
      // Keeps the start inside the window, as a position outside would be ignored.
      const int start_x = 1 + static_cast<int>(next() % static_cast<unsigned>(w.x2 - w.x1 + 1));
      const int start_y = 1 + static_cast<int>(next() % static_cast<unsigned>(w.y2 - w.y1 + 1));
      // All random draws are done before the two passes; drawing inside them would give each pass
      // different input.
      const std::uint32_t attr_seed = next();
      Picture by_run, by_char;
      for (bool run : {true, false}) {
        con_reset_headless();
        FillRowsWithLetters();
        con_window(w.x1, w.y1, w.x2, w.y2);
        con_goto_xy(start_x, start_y);
        std::uint8_t attr = static_cast<std::uint8_t>(attr_seed);
        for (const auto& piece : pieces) {
          // The attribute changes between pieces but not within one, and wraps from 255 to 0.
          con_set_text_attr(attr++);
          if (run) {
            con_write_run(piece.data(), piece.size());
          } else {
            for (std::uint8_t b : piece) con_write_char(b);
          }
        }
        (run ? by_run : by_char) = picture();
      }
      SCOPED_TRACE("window " + std::to_string(w.x1) + "," + std::to_string(w.y1) + "-" + std::to_string(w.x2) + "," +
                   std::to_string(w.y2) + ", round " + std::to_string(round));
      ASSERT_EQ(by_run.colour, by_char.colour);
      ASSERT_EQ(by_run.mono, by_char.mono);
      ASSERT_EQ(by_run.x, by_char.x);
      ASSERT_EQ(by_run.y, by_char.y);
      ASSERT_EQ(by_run.attr, by_char.attr);
    }
  }
}

// An empty vector may hand over a null pointer with length 0, so this pair must be accepted.
TEST_F(ConsoleTest, RunOfNothingWritesNothing) {
  con_write_run(nullptr, 0);
  EXPECT_EQ(RowText(1), "");
  EXPECT_EQ(con_where_x(), 1);
}

// The attribute applies to cells written after it is set; those already on screen and those not
// yet written keep theirs.
TEST_F(ConsoleTest, WritesInTheCurrentAttribute) {
  con_set_text_attr(0x1E);
  Write("A");
  con_set_text_attr(0xCF);
  Write("B");
  EXPECT_EQ(Cell(1, 1)[1], 0x1E);
  EXPECT_EQ(Cell(2, 1)[1], 0xCF);
  EXPECT_EQ(Cell(3, 1)[1], 0x07) << "power-on attribute";
  EXPECT_EQ(con_text_attr(), 0xCF);
}

// With a window of 23 rows, a line feed in the last one moves rows 2 to 23 up. Row 1 then shows B
// and row 22 shows W, while rows 24 and 25 keep X and Y.
TEST_F(ConsoleTest, ScrollingTheDoorWindowLeavesTheStatusRows) {
  FillRowsWithLetters();
  con_window(1, 1, 80, 23);
  con_set_text_attr(0x1E);
  con_goto_xy(1, 23);
  con_write_char('\n');
  EXPECT_EQ(RowText(1), std::string(80, 'B'));
  EXPECT_EQ(RowText(22), std::string(80, 'W'));
  EXPECT_EQ(RowText(23), "") << "the new row is blank";
  EXPECT_EQ(Cell(1, 23)[1], 0x1E) << "in the current attribute";
  EXPECT_EQ(Cell(80, 23)[1], 0x1E);
  EXPECT_EQ(RowText(24), std::string(80, 'X'));
  EXPECT_EQ(RowText(25), std::string(80, 'Y'));
  EXPECT_EQ(con_where_y(), 23);
}

// The window is 11 columns wide. Reading 13 cells from column 9 takes in one neighbour on each
// side, which must keep its own row's letter.
TEST_F(ConsoleTest, ScrollingMovesOnlyTheWindowsColumns) {
  FillRowsWithLetters();
  con_window(10, 5, 20, 8);
  con_goto_xy(1, 4);
  con_write_char('\n');
  EXPECT_EQ(TextAt(9, 5, 13), "E" + std::string(11, 'F') + "E");
  EXPECT_EQ(TextAt(9, 7, 13), "G" + std::string(11, 'H') + "G");
  EXPECT_EQ(TextAt(9, 8, 13), "H" + std::string(11, ' ') + "H");
  EXPECT_EQ(RowText(4), std::string(80, 'D'));
  EXPECT_EQ(RowText(9), std::string(80, 'I'));
}

// ---- Window, cursor and clears ------------------------------------------------

TEST_F(ConsoleTest, WindowHomesTheCursorAndBadRectanglesAreIgnored) {
  con_window(10, 5, 20, 10);
  EXPECT_EQ(con_where_x(), 1);
  EXPECT_EQ(con_where_y(), 1);
  con_goto_xy(3, 2);
  // Reversed corners, zeros and edges one past the screen. Such a call must change nothing, so the
  // cursor is not homed either.
  const int bad[][4] = {{5, 5, 4, 5}, {5, 5, 5, 4}, {0, 1, 80, 25}, {1, 0, 80, 25}, {1, 1, 81, 25}, {1, 1, 80, 26}};
  for (const auto& r : bad) {
    con_window(r[0], r[1], r[2], r[3]);
    EXPECT_EQ(con_where_x(), 3) << r[0] << "," << r[1] << "," << r[2] << "," << r[3];
    EXPECT_EQ(con_where_y(), 2);
  }
  // Cursor 3,2 in the window at 10,5 is cell 12,6; a changed window would put the letter
  // elsewhere.
  Write("W");
  EXPECT_EQ(TextAt(12, 6, 1), "W") << "the window is still 10,5-20,10";
}

TEST_F(ConsoleTest, GotoOutsideTheWindowLeavesTheCursor) {
  con_window(10, 5, 20, 10);
  con_goto_xy(3, 3);
  // The window is 11 by 6, so column 12 and row 7 are just outside although the screen has them.
  // Such moves are dropped, not clamped to the edge.
  const int outside[][2] = {{12, 1}, {1, 7}, {0, 1}, {1, 0}, {-1, 3}, {200, 200}};
  for (const auto& p : outside) {
    con_goto_xy(p[0], p[1]);
    EXPECT_EQ(con_where_x(), 3) << p[0] << "," << p[1];
    EXPECT_EQ(con_where_y(), 3) << p[0] << "," << p[1];
  }
  con_goto_xy(11, 6);  // the window's bottom-right cell
  EXPECT_EQ(con_where_x(), 11);
  EXPECT_EQ(con_where_y(), 6);
}

TEST_F(ConsoleTest, ClearWindowBlanksOnlyTheWindowInTheCurrentAttribute) {
  FillRowsWithLetters();
  con_window(5, 5, 10, 6);
  con_set_text_attr(0x4F);
  // Moved away from the corner first, so that the homing done by the clear can be seen.
  con_goto_xy(3, 2);
  con_clear_window();
  EXPECT_EQ(TextAt(4, 5, 8), "E      E");
  EXPECT_EQ(TextAt(4, 6, 8), "F      F");
  EXPECT_EQ(Cell(5, 5)[1], 0x4F);
  EXPECT_EQ(Cell(10, 6)[1], 0x4F);
  EXPECT_EQ(Cell(4, 5)[1], 0x07);
  EXPECT_EQ(RowText(4), std::string(80, 'D'));
  EXPECT_EQ(RowText(7), std::string(80, 'G'));
  EXPECT_EQ(con_where_x(), 1);
  EXPECT_EQ(con_where_y(), 1);
}

TEST_F(ConsoleTest, ClearToEndOfLineStopsAtTheWindowEdge) {
  FillRowsWithLetters();
  con_window(1, 1, 40, 25);
  con_goto_xy(10, 2);
  con_set_text_attr(0x70);
  con_clear_eol();
  // Columns 10 to 40 are 31 blanks; the cells at 9 and 41 on either side must keep their B.
  EXPECT_EQ(TextAt(9, 2, 33), "B" + std::string(31, ' ') + "B");
  EXPECT_EQ(Cell(10, 2)[1], 0x70);
  EXPECT_EQ(Cell(40, 2)[1], 0x70);
  EXPECT_EQ(Cell(41, 2)[1], 0x07);
  EXPECT_EQ(RowText(3), std::string(80, 'C'));
  EXPECT_EQ(con_where_x(), 10) << "the cursor stays";
  EXPECT_EQ(con_where_y(), 2);
}

// ---- Numbers --------------------------------------------------------------------

struct NumberCase {
  std::int32_t value;
  int width;
  const char* text;
};

TEST_F(ConsoleTest, WriteNumberRightAlignsAndNeverCuts) {
  // The width is a minimum: 1234 in 3 still takes four cells, and zero or a negative width adds no
  // padding. INT32_MIN is here because its magnitude does not fit in 32 signed bits.
  const NumberCase cases[] = {
      {5, 3, "  5"},
      {55, 3, " 55"},
      {555, 3, "555"},
      {1234, 3, "1234"},
      {-5, 3, " -5"},
      {-99, 3, "-99"},
      {-123, 3, "-123"},
      {0, 0, "0"},
      {42, -1, "42"},
      {7, 1, "7"},
      {INT32_MIN, 3, "-2147483648"},
  };
  int row = 1;
  for (const NumberCase& c : cases) {
    con_goto_xy(1, row);
    con_write_number(c.value, c.width);
    const std::string want = c.text;
    // One cell more than the number is compared, to show that nothing follows it. Each case has a
    // row of its own, so no earlier digits can interfere.
    EXPECT_EQ(TextAt(1, row, static_cast<int>(want.size()) + 1), want + " ") << c.value << " in " << c.width;
    EXPECT_EQ(con_where_x(), static_cast<int>(want.size()) + 1);
    ++row;
  }
}

// ---- Video pages and the BIOS cursor -----------------------------------------------

TEST_F(ConsoleTest, PowerOnScreenIsBlankLightGreyOnBlack) {
  for (std::uint16_t segment : {kColour, kMono}) {
    const std::uint8_t* page = video_memory(segment);
    ASSERT_NE(page, nullptr);
    for (int i = 0; i < kScreenBytes; i += 2) {
      ASSERT_EQ(page[i], 0x20) << "offset " << i;
      ASSERT_EQ(page[i + 1], 0x07) << "offset " << i;
    }
  }
  // Only the exact segments count; even B801, one step past the colour page's start, gives null.
  EXPECT_EQ(video_memory(0xA000), nullptr);
  EXPECT_EQ(video_memory(0xB801), nullptr);
  EXPECT_EQ(con_text_attr(), 0x07);
}

TEST_F(ConsoleTest, ColourModeWritesThroughB800) {
  EXPECT_EQ(con_start_video_mode(), 3);
  EXPECT_EQ(video_segment_in_use(), kColour);
  // Writing in the bottom-right cell scrolls at once, so the M is found at the end of row 24: 23 *
  // 160 + 79 * 2 = 3838, which is 24 * 160 - 2.
  con_goto_xy(80, 25);
  con_set_text_attr(0x5A);
  con_write_char('M');
  EXPECT_EQ(video_memory(kColour)[0], ' ') << "the screen scrolled: row 25 moved up";
  EXPECT_EQ(video_memory(kColour)[24 * 160 - 2], 'M');
  EXPECT_EQ(video_memory(kColour)[24 * 160 - 1], 0x5A);
  EXPECT_EQ(video_memory(kMono)[24 * 160 - 2], ' ');
}

TEST_F(ConsoleTest, MonochromeModeWritesThroughB000) {
  // Mode 7 makes the mono page the one in use; a reset without an argument gives mode 3 and the
  // colour page.
  con_reset_headless(7);
  EXPECT_EQ(con_start_video_mode(), 7);
  EXPECT_EQ(video_segment_in_use(), kMono);
  con_goto_xy(3, 2);
  con_write_char('M');
  EXPECT_EQ(video_memory(kMono)[160 + 4], 'M');
  EXPECT_EQ(video_memory(kMono)[160 + 5], 0x07);
  EXPECT_EQ(video_memory(kColour)[160 + 4], ' ');
}

TEST_F(ConsoleTest, CursorShapeStartsAsUnderlineAndKeepsWhatIsSet) {
  EXPECT_EQ(bios_get_cursor_shape(), 0x0607);
  bios_set_cursor_shape(0x2000);
  EXPECT_EQ(bios_get_cursor_shape(), 0x2000);
  // A reset restores the shape as well, so a test that changes it does not affect later ones.
  con_reset_headless();
  EXPECT_EQ(bios_get_cursor_shape(), 0x0607);
}

TEST_F(ConsoleTest, HeadlessConsoleHasNoKeyDescriptorAndRendersNothing) {
  EXPECT_EQ(con_kind(), ConsoleKind::Headless);
  EXPECT_EQ(con_key_fd(), -1);
  // Must not look for a terminal again, or the result would depend on where the tests are run.
  con_startup();  // a reset console has decided already
  EXPECT_EQ(con_kind(), ConsoleKind::Headless);
  Write("x");
  con_render();
  con_suspend();
  con_resume();
  EXPECT_EQ(RowText(1), "x");
}

// ---- Line input -------------------------------------------------------------------

struct ReadLineCase {
  const char* name;
  std::string prompt;
  std::string keys;
  int max;
  // True only when Enter ended the line; false when the scripted keys ran out first.
  bool result;
  std::string line;
  std::string row1;  // what row 1 shows afterwards
  int cursor_x, cursor_y;
};

void PrintTo(const ReadLineCase& c, std::ostream* os) { *os << c.name; }

class ConsoleReadLineTest : public ConsoleTest, public ::testing::WithParamInterface<ReadLineCase> {};

TEST_P(ConsoleReadLineTest, EchoAndResult) {
  const ReadLineCase& c = GetParam();
  // The prompt goes out before the input starts, so backspace has to stop where it ends and not at
  // column 1.
  Write(c.prompt);
  // The length is passed because an extended key begins with a zero byte.
  kbd_script(reinterpret_cast<const std::uint8_t*>(c.keys.data()), static_cast<int>(c.keys.size()));
  // Old content shows that the line is emptied even when no key arrives and the call returns
  // false.
  ShortString line("stale");
  EXPECT_EQ(con_read_line(line, c.max), c.result);
  EXPECT_EQ(line.view(), c.line);
  EXPECT_EQ(RowText(1), c.row1);
  EXPECT_EQ(con_where_x(), c.cursor_x);
  EXPECT_EQ(con_where_y(), c.cursor_y);
}

// Enter moves the cursor to the start of the next row, while a read that runs out of keys leaves
// it behind the text. Keys past max are dropped, but the read still goes on until Enter. An
// extended key is a zero and a second byte, and both must go: 48 and 4B alone would show as H and
// K. A zero with nothing after it ends the read with false.
const ReadLineCase kReadLineCases[] = {
    {"EchoesAndEndsAtEnter", "", "hello\r", 255, true, "hello", "hello", 1, 2},
    {"BackspaceErasesOnScreen", "", "abX\bc\r", 255, true, "abc", "abc", 1, 2},
    {"BackspaceStopsAtTheStartOfTheLine", "> ", "\b\bok\r", 255, true, "ok", "> ok", 1, 2},
    {"BackspaceEverything", "", "ab\b\b\r", 255, true, "", "", 1, 2},
    {"KeepsAtMostMax", "", "abcdef\r", 3, true, "abc", "abc", 1, 2},
    {"MaxZeroTakesNothing", "", "ab\r", 0, true, "", "", 1, 2},
    {"ExtendedKeysIgnored", "",
     std::string("a\0\x48\0\x4b"
                 "b\r",
                 7),
     255, true, "ab", "ab", 1, 2},
    {"ControlKeysIgnored", "", "a\x1b\x01\tb\r", 255, true, "ab", "ab", 1, 2},
    {"CodePageBytesKept", "", "\x82\xB0\r", 255, true, "\x82\xB0", "\x82\xB0", 1, 2},
    {"NoKeysReturnsFalseAtOnce", "", "", 255, false, "", "", 1, 1},
    {"NoEnterReturnsFalse", "", "ab", 255, false, "ab", "ab", 3, 1},
    {"LoneExtendedPrefixReturnsFalse", "", std::string("a\0", 2), 255, false, "a", "a", 2, 1},
};

INSTANTIATE_TEST_SUITE_P(Console, ConsoleReadLineTest, ::testing::ValuesIn(kReadLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each read takes keys only up to its own Enter, so the second finds "two" still waiting and the
// third finds nothing.
TEST_F(ConsoleTest, ReadLineLeavesKeysAfterEnterForLater) {
  kbd_script("one\rtwo\r");
  ShortString line;
  ASSERT_TRUE(con_read_line(line));
  EXPECT_EQ(line, "one");
  ASSERT_TRUE(con_read_line(line));
  EXPECT_EQ(line, "two");
  EXPECT_EQ(RowText(1), "one");
  EXPECT_EQ(RowText(2), "two");
  EXPECT_FALSE(con_read_line(line));
}

// ---- Messages copied to standard error -----------------------------------------------

TEST_F(ConsoleTest, CopiedMessagesReachStderrAsUtf8WithoutControlBytes) {
  ::testing::internal::CaptureStderr();
  // Written before copying is switched on, so it reaches the screen but not the copy.
  Write("before ");
  con_copy_messages(true);
  Write("\a\a\xFE Bad file: caf\x82\r\n");
  // Shown on the screen as a glyph but left out of the copy, so that row reads just "x" there.
  con_write_char('\x01');
  con_write_char('x');
  con_write_char('\r');
  con_write_char('\n');
  con_copy_messages(false);
  Write("after\r\n");
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The two bells are gone, FE and 82 are converted from CP437 to UTF-8, and each CR LF has become
  // a single newline.
  EXPECT_EQ(err, "\xE2\x96\xA0 Bad file: caf\xC3\xA9\nx\n");
  EXPECT_EQ(RowText(1), "before \xFE Bad file: caf\x82") << "the screen gets it all the same";
  EXPECT_EQ(RowText(3), "after");
}

TEST_F(ConsoleTest, LineInputIsCopiedAsEnteredNotAsEdited) {
  kbd_script("JoX\b Sysop\r");
  ::testing::internal::CaptureStderr();
  con_copy_messages(true);
  Write("Name: ");
  ShortString line;
  EXPECT_TRUE(con_read_line(line));
  con_copy_messages(false);
  // The X and the backspace that removed it do not appear: the line is copied once, after Enter,
  // with a newline behind it.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Name: Jo Sysop\n");
  EXPECT_EQ(line, "Jo Sysop");
  EXPECT_EQ(RowText(1), "Name: Jo Sysop");
}

TEST_F(ConsoleTest, NothingIsCopiedWhileCopyingIsOff) {
  ::testing::internal::CaptureStderr();
  Write("quiet\r\n");
  con_write_number(42, 5);
  // Shutting down is part of the check: it must not send the screen's text to standard error
  // either.
  con_shutdown();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
