// The local ANSI interpreter, as a table of (bytes in, cells, cursor and
// attribute out) over video memory. Every case also runs fed one byte per
// call and split in two at every place, since a sequence may be cut anywhere.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "doorkit/core/door_info.h"
#include "doorkit/kit_state.h"
#include "doorkit/output/ansi_color.h"
#include "doorkit/output/local_ansi.h"
#include "doorkit/output/video.h"
#include "doorkit/supervision/status_line.h"
#include "platform/console/console.h"
#include "tests/support/screen_memory.h"

namespace {

using namespace std::string_literals;

// Writes any number of bytes, in pieces of at most 255.
void Feed(const std::string& bytes) {
  // substr clips the last piece to what is left, so 400 bytes go out as 255 and then 145. An empty
  // string makes no call at all. A sequence may fall across the join, which is harmless only
  // because the interpreter keeps its unfinished text between calls.
  for (std::size_t at = 0; at < bytes.size(); at += ShortString::kCapacity) {
    LocalAnsiWrite(ShortString(std::string_view(bytes).substr(at, ShortString::kCapacity)));
  }
}

// Goes through LocalAnsiWrite, so each call gets a string one byte long and everything known about
// a sequence must be carried over in localAnsi. The length is given to the view explicitly, so a
// NUL byte is passed on and not taken for an end.
void FeedBytewise(const std::string& bytes) {
  for (char c : bytes) LocalAnsiWrite(ShortString(std::string_view(&c, 1)));
}

// The state machine alone: no run of text goes to the console in one piece.
void FeedMachine(const std::string& bytes) {
  // The cast matters where char is signed: the byte 0xDA would otherwise be a negative number.
  for (char c : bytes) LocalAnsiChar(static_cast<std::uint8_t>(c));
}

// The interpreter, the console and the kit keep their state in globals, so whatever one case
// leaves behind would be seen by the next. Clearing localAnsi drops the pending text as well as
// the saved position, which RcpBeforeScpGoesHome depends on.
void ResetScreen() {
  con_reset_headless();
  DoorInfo = {};
  localAnsi = {};
  video = {};
  statusState = {};
  // The door window of an ordinary run.
  con_window(1, 1, 80, 23);
  // 0x07 is light grey on black, the attribute that most rows of the case table start from and
  // expect back.
  con_set_text_attr(0x07);
}

// A run of text expected in video memory. The position is an absolute screen position, unlike the
// cursor in Case; the two agree in the table because its window starts at 1,1. A given attr must
// hold for every character of the text.
struct Cells {
  int col;
  int row;
  std::string text;
  int attr = -1;  // -1: any attribute
};

// One row of the table: the bytes fed to a freshly reset screen and what must be true after the
// last of them. An empty cells list checks the cursor and the attribute alone.
struct Case {
  const char* name;
  std::string in;
  int col;  // cursor afterwards, relative to the window
  int row;
  std::uint8_t attr;
  std::vector<Cells> cells;
};

// A std::string and not a literal, so that it can be joined with + in the tables. It has to stay
// above kCases: objects in one source file are initialised from top to bottom, and the table is
// built out of this string and kBlank8.
const std::string E = "\x1B";  // ESC
const std::string kBlank8 = std::string(8, ' ');

// Attributes are PC text bytes: foreground in bits 0-2, bright in bit 3, background in bits 4-6,
// blink in bit 7. ANSI and PC number their colours differently, so 1;31;44 gives bright 0x08 + red
// 0x04 + blue background 0x10 = 0x1C. A move that would leave the window is dropped whole, not cut
// short: 3 up from row 2 stays on row 2. Numbers wrap at 16 bits and moves use the low 8, so row
// 261 is row 5, and 259 up from row 5 is 3 up, to row 2.
const Case kCases[] = {
    // ED and FF
    {"Ed2ClearsWindow", "abc" + E + "[2J", 1, 1, 0x07, {{1, 1, "   "}}},
    {"FfClearsWindow", "abc\x0C", 1, 1, 0x07, {{1, 1, "   "}}},
    {"EdWithoutParameterDoesNothing", "abc" + E + "[J", 4, 1, 0x07, {{1, 1, "abc"}}},
    {"Ed0DoesNothing", "abc" + E + "[0J", 4, 1, 0x07, {{1, 1, "abc"}}},
    {"Ed1DoesNothing", "abc" + E + "[1J", 4, 1, 0x07, {{1, 1, "abc"}}},
    {"Ed2ClearsInCurrentAttribute", "abc" + E + "[44m" + E + "[2J", 1, 1, 0x17, {{1, 1, "   ", 0x17}}},
    // SGR
    {"SgrWithoutParameterDropped", E + "[44m" + E + "[mA", 2, 1, 0x17, {{1, 1, "A ", -1}, {1, 1, "A", 0x17}}},
    {"Sgr0Resets", E + "[1;5;44m" + E + "[0mA", 2, 1, 0x07, {{1, 1, "A", 0x07}}},
    {"Sgr1And31And44From07", E + "[1;31;44mA", 2, 1, 0x1C, {{1, 1, "A", 0x1C}}},
    {"SgrEmptyLastParameterIsReset", E + "[1;m", 1, 1, 0x07, {}},
    {"SgrBlinkBrightYellowOnBlue", E + "[5;1;33;44m", 1, 1, 0x9E, {}},
    {"Sgr30KeepsBright", E + "[1;37m" + E + "[30m", 1, 1, 0x08, {}},
    {"Sgr40KeepsBlinkAndForeground", E + "[5;1;32;47m" + E + "[40m", 1, 1, 0x8A, {}},
    {"SgrUnknownNumberIgnored", E + "[1;99;2;38m", 1, 1, 0x0F, {}},
    {"SgrEveryForeground",
     E + "[31m1" + E + "[32m2" + E + "[33m3" + E + "[34m4" + E + "[35m5" + E + "[36m6" + E + "[37m7" + E + "[30m0",
     9,
     1,
     0x00,
     {{1, 1, "1", 0x04},
      {2, 1, "2", 0x02},
      {3, 1, "3", 0x06},
      {4, 1, "4", 0x01},
      {5, 1, "5", 0x05},
      {6, 1, "6", 0x03},
      {7, 1, "7", 0x07},
      {8, 1, "0", 0x00}}},
    {"SgrEveryBackground",
     E + "[41m1" + E + "[42m2" + E + "[43m3" + E + "[44m4" + E + "[45m5" + E + "[46m6" + E + "[47m7" + E + "[40m0",
     9,
     1,
     0x07,
     {{1, 1, "1", 0x47},
      {2, 1, "2", 0x27},
      {3, 1, "3", 0x67},
      {4, 1, "4", 0x17},
      {5, 1, "5", 0x57},
      {6, 1, "6", 0x37},
      {7, 1, "7", 0x77},
      {8, 1, "0", 0x07}}},
    {"LowerCaseMOnly", E + "[1M" + "x", 2, 1, 0x07, {{1, 1, "x", 0x07}}},
    // Bracket breaks
    {"QuestionMarkEndsSequence", E + "[?7h", 3, 1, 0x07, {{1, 1, "7h "}}},
    {"SemicolonFirstEndsSequence", E + "[;5H", 3, 1, 0x07, {{1, 1, "5H "}}},
    {"BracketThenLetterDropped", E + "[Jx", 2, 1, 0x07, {{1, 1, "x "}}},
    {"BracketThenEscDropped", E + "[" + E + "x", 2, 1, 0x07, {{1, 1, "x "}}},
    // CUP
    {"CupRowWithEmptyColumnDoesNotMove", "ab" + E + "[5;H", 3, 1, 0x07, {{1, 1, "ab "}}},
    {"CupRowOnly", "ab" + E + "[5H", 1, 5, 0x07, {{1, 1, "ab"}}},
    {"CupHome", E + "[5;7H" + E + "[H", 1, 1, 0x07, {}},
    {"CapitalFIsCup", E + "[5;7H" + E + "[F", 1, 1, 0x07, {}},
    {"CapitalFWithParameters", E + "[12;4F", 4, 12, 0x07, {}},
    {"LowerCaseFDroppedAfterBracket", E + "[5;7H" + E + "[fx", 8, 5, 0x07, {{7, 5, "x"}}},
    {"LowerCaseFWithParametersDoesNothing", E + "[5;7H" + E + "[2;3f", 7, 5, 0x07, {}},
    {"CupRowFirst", E + "[10;5H", 5, 10, 0x07, {}},
    {"CupThenText", E + "[3;4Hxy", 6, 3, 0x07, {{4, 3, "xy"}}},
    {"CupExtraParametersIgnored", E + "[3;4;9H", 4, 3, 0x07, {}},
    {"CupBelowWindowDoesNotMove", E + "[3;3H" + E + "[24;1H", 3, 3, 0x07, {}},
    {"CupRightOfWindowDoesNotMove", E + "[3;3H" + E + "[1;81H", 3, 3, 0x07, {}},
    {"CupRowZeroDoesNotMove", E + "[3;3H" + E + "[0;5H", 3, 3, 0x07, {}},
    {"CupLowEightBitsOfRow", E + "[5;5H" + E + "[261;3H", 3, 5, 0x07, {}},
    {"CupNumberWrapsAt16Bits", E + "[65541H", 1, 5, 0x07, {}},
    // CUU, CUD, CUF, CUB
    {"Cuu3OnRow2DoesNotMove", E + "[2;4H" + E + "[3A", 4, 2, 0x07, {}},
    {"CuuOnRow1DoesNotMove", E + "[1;4H" + E + "[A", 4, 1, 0x07, {}},
    {"Cuu", E + "[5;4H" + E + "[A", 4, 4, 0x07, {}},
    {"Cuu2", E + "[5;4H" + E + "[2A", 4, 3, 0x07, {}},
    {"CuuLowEightBits", E + "[5;4H" + E + "[259A", 4, 2, 0x07, {}},
    {"Cud", E + "[5;4H" + E + "[B", 4, 6, 0x07, {}},
    {"Cud3", E + "[5;4H" + E + "[3B", 4, 8, 0x07, {}},
    {"CudOutOfWindowDoesNotMove", E + "[23;4H" + E + "[B", 4, 23, 0x07, {}},
    {"Cuf", E + "[5;4H" + E + "[C", 5, 5, 0x07, {}},
    {"Cuf10", E + "[5;4H" + E + "[10C", 14, 5, 0x07, {}},
    {"CufPastColumn80DoesNotMove", E + "[5;80H" + E + "[C", 80, 5, 0x07, {}},
    {"Cub", E + "[5;4H" + E + "[D", 3, 5, 0x07, {}},
    {"Cub3", E + "[5;4H" + E + "[3D", 1, 5, 0x07, {}},
    {"CubPastColumn1DoesNotMove", E + "[5;4H" + E + "[4D", 4, 5, 0x07, {}},
    {"CuuFurtherParametersIgnored", E + "[5;4H" + E + "[2;9A", 4, 3, 0x07, {}},
    // SCP, RCP
    {"RcpBeforeScpGoesHome", E + "[5;5H" + E + "[u", 1, 1, 0x07, {}},
    {"ScpThenRcp", E + "[4;6H" + E + "[s" + E + "[10;10H" + E + "[u", 6, 4, 0x07, {}},
    {"ScpWithParameterDoesNotSave", E + "[4;6H" + E + "[2s" + E + "[10;10H" + E + "[u", 1, 1, 0x07, {}},
    {"RcpWithParameterDoesNotMove", E + "[4;6H" + E + "[s" + E + "[10;10H" + E + "[1u", 10, 10, 0x07, {}},
    // EL
    {"ElClearsToEndOfLine", "abcdef" + E + "[1;3H" + E + "[K", 3, 1, 0x07, {{1, 1, "ab    "}}},
    {"ElInCurrentAttribute",
     "abcdef" + E + "[1;3H" + E + "[44m" + E + "[K",
     3,
     1,
     0x17,
     {{1, 1, "ab", 0x07}, {3, 1, "    ", 0x17}, {80, 1, " ", 0x17}}},
    {"El2DoesNothing", "abcdef" + E + "[1;3H" + E + "[2K", 3, 1, 0x07, {{1, 1, "abcdef"}}},
    {"UnknownFinalWithParameters", "ab" + E + "[6n", 3, 1, 0x07, {{1, 1, "ab "}}},
    {"BracketAsFinal", E + "[5[x", 2, 1, 0x07, {{1, 1, "x "}}},
    // TAB
    {"TabInColumn1", "xxxxxxxxxx\r\t", 9, 1, 0x07, {{1, 1, kBlank8 + "xx"}}},
    {"TabInColumn8", "xxxxxxxxxx\r1234567\t", 9, 1, 0x07, {{1, 1, "1234567 xx"}}},
    {"TabInColumn9", std::string(18, 'x') + "\r12345678\t", 17, 1, 0x07, {{1, 1, "12345678" + kBlank8 + "xx"}}},
    {"TabInColumn73WrapsToNextRow", E + "[1;73H\t", 1, 2, 0x07, {{73, 1, kBlank8}}},
    // BS and DEL
    {"BsInColumn1DoesNothing", "ab\r\x08", 1, 1, 0x07, {{1, 1, "ab"}}},
    {"DelInColumn1DoesNothing", "ab\r\x7F", 1, 1, 0x07, {{1, 1, "ab"}}},
    {"BsErasesLeft", "abc\x08", 3, 1, 0x07, {{1, 1, "ab "}}},
    {"DelErasesLeft", "abc\x7F", 3, 1, 0x07, {{1, 1, "ab "}}},
    {"BsThenText", "abc\x08\x08Z", 3, 1, 0x07, {{1, 1, "aZ "}}},
    // ESC not followed by "["
    {"EscThenX", E + "x", 3, 1, 0x07, {{1, 1, "\x1Bx"}}},
    {"EscEscThenEl", "abcdef\r" + E + E + "[K", 2, 1, 0x07, {{1, 1, "\x1B     "}}},
    {"EscThenTabShowsGlyph", E + "\t", 3, 1, 0x07, {{1, 1, "\x1B\t "}}},
    {"EscThenFfShowsGlyph", "ab" + E + "\x0C", 5, 1, 0x07, {{1, 1, "ab\x1B\x0C"}}},
    {"EscThenBsOnlyMoves", "ab" + E + "\x08", 3, 1, 0x07, {{1, 1, "ab\x1B"}}},
    {"EscThenNulShowsGlyph", E + "\0"s, 3, 1, 0x07, {{1, 1, "\x1B\0"s}}},
    // Plain bytes
    {"NulDoesNothing", "a\0b"s, 3, 1, 0x07, {{1, 1, "ab "}}},
    {"CrLf", "ab\r\ncd", 3, 2, 0x07, {{1, 1, "ab"}, {1, 2, "cd"}}},
    {"ControlGlyphsShown", "\x01\x0E\x1A", 4, 1, 0x07, {{1, 1, "\x01\x0E\x1A"}}},
    {"Cp437BoxCharacters", "\xDA\xC4\xBF\xB3", 5, 1, 0x07, {{1, 1, "\xDA\xC4\xBF\xB3"}}},
    // A pending text keeps 255 bytes; what comes past them is lost, and the
    // final still ends the sequence.
    {"PendingOverflowLosesTail",
     E + "[" +
         [] {
           // ESC and "[" take 2 bytes and the 126 pairs take 252, so the "1" that follows is the
           // 255th and last byte kept. The ";31" is lost and "m" still ends the sequence: bright
           // is set but red is not, which gives 0x0F where the full text would have given 0x0C.
           std::string s;
           for (int i = 0; i < 126; ++i) s += "0;";
           return s;
         }() +
         "1;31mx",
     2,
     1,
     0x0F,
     {{1, 1, "x ", -1}, {1, 1, "x", 0x0F}}},
    {"PendingOverflowCupEnds", E + "[" + std::string(300, '0') + "Hx", 2, 1, 0x07, {{1, 1, "x "}}},
};

// The order is tied to kModes in CaseName, which is indexed by the enum's value. The first three
// modes go through LocalAnsiWrite; MachineOnly calls LocalAnsiChar directly.
enum class FeedMode { Whole, BytePerCall, SplitEverywhere, MachineOnly };

// Uses EXPECT throughout, so one run reports the cursor, the attribute and the cells together even
// when the first of them is already wrong.
void ExpectCase(const Case& c) {
  EXPECT_EQ(con_where_x(), c.col) << "cursor column";
  EXPECT_EQ(con_where_y(), c.row) << "cursor row";
  EXPECT_EQ(con_text_attr(), c.attr) << "attribute";
  for (const Cells& cells : c.cells) {
    EXPECT_EQ(TextAt(cells.col, cells.row, cells.text.size()), cells.text) << "at " << cells.col << "," << cells.row;
    // The default of -1 can never equal an attribute byte, so it is free to mean that the
    // attribute is not checked.
    if (cells.attr >= 0) {
      for (std::size_t i = 0; i < cells.text.size(); ++i) {
        EXPECT_EQ(AttrAt(cells.col + static_cast<int>(i), cells.row), cells.attr)
            << "attribute at " << cells.col + static_cast<int>(i) << "," << cells.row;
      }
    }
  }
  // Holds because every input in kCases ends with its last sequence complete or broken off. An
  // input that stops in the middle of a sequence would fail here and belongs in kStateCases.
  EXPECT_TRUE(localAnsi.ansiPending.empty()) << "nothing left pending";
}

// The parameter is a pair of table row and feeding mode, so each row becomes four separate tests,
// each starting from a reset screen.
class LocalAnsiTable : public ::testing::TestWithParam<std::tuple<Case, FeedMode>> {
 protected:
  void SetUp() override { ResetScreen(); }
};

TEST_P(LocalAnsiTable, Case) {
  const Case& c = std::get<0>(GetParam());
  switch (std::get<1>(GetParam())) {
    case FeedMode::Whole:
      Feed(c.in);
      ExpectCase(c);
      break;
    case FeedMode::BytePerCall:
      FeedBytewise(c.in);
      ExpectCase(c);
      break;
    case FeedMode::SplitEverywhere:
      // Starts at 1 and stops before the size, so neither half is empty: "abc" and a form feed,
      // four bytes, is split in three places. An input of a single byte would run no split at all.
      for (std::size_t at = 1; at < c.in.size(); ++at) {
        SCOPED_TRACE("split after byte " + std::to_string(at));
        // SetUp has run only once for this test, so each further split must clear away what the
        // split before it left on the screen and in localAnsi.
        ResetScreen();
        Feed(c.in.substr(0, at));
        Feed(c.in.substr(at));
        ExpectCase(c);
        // This break leaves the for loop; the one after the loop leaves the switch. HasFailure
        // looks at the whole test so far, which here means the splits already tried.
        if (HasFailure()) break;  // one split's report is enough
      }
      break;
    case FeedMode::MachineOnly:
      FeedMachine(c.in);
      ExpectCase(c);
      break;
  }
}

// Builds names such as Cuu2_Whole. GoogleTest wants them unique and made of letters, digits and
// underscores, so the names in kCases must be distinct and free of spaces and punctuation.
std::string CaseName(const ::testing::TestParamInfo<std::tuple<Case, FeedMode>>& info) {
  static const char* const kModes[] = {"Whole", "BytePerCall", "SplitEverywhere", "MachineOnly"};
  return std::string(std::get<0>(info.param).name) + "_" + kModes[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(LocalAnsi, LocalAnsiTable,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(FeedMode::Whole, FeedMode::BytePerCall,
                                                              FeedMode::SplitEverywhere, FeedMode::MachineOnly)),
                         CaseName);

// For tests that feed in several steps and look at the state in between, or that need another
// window, which a single table row cannot express.
class LocalAnsiTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetScreen(); }
};

// Marks the status rows below the door window, where the interpreter never writes.
void FillStatusRows(std::uint8_t c) {
  // Writes video memory directly, past the console and its window. A row is 80 cells of a
  // character byte and an attribute byte, 160 bytes, so counting from 0 rows 23 and 24 are screen
  // rows 24 and 25, at offsets 3680 to 3999.
  std::uint8_t* screen = video_memory(kColourTextSegment);
  for (int i = 23 * 160; i < 25 * 160; i += 2) {
    screen[i] = c;
    screen[i + 1] = 0x70;
  }
}

TEST_F(LocalAnsiTest, ClearTakesTheWindowOnly) {
  FillStatusRows('s');
  // Both ways of clearing are tried. The first leaves the cursor at home, so the second "abc"
  // lands in row 1 again and gives the form feed something to clear.
  Feed("abc" + E + "[2J");
  EXPECT_EQ(CharAt(1, 1), ' ');
  EXPECT_EQ(CharAt(1, 24), 's');
  EXPECT_EQ(CharAt(80, 25), 's');
  Feed("abc\x0C");
  EXPECT_EQ(CharAt(1, 1), ' ');
  EXPECT_EQ(CharAt(1, 24), 's');
}

TEST_F(LocalAnsiTest, SequenceSplitAfterEscStillClears) {
  Feed("abc" + E);
  EXPECT_EQ(localAnsi.ansiPending, E);
  EXPECT_EQ(CharAt(4, 1), ' ') << "the ESC waits for what follows";
  Feed("[2J");
  EXPECT_EQ(TextAt(1, 1, 3), "   ");
  EXPECT_EQ(con_where_x(), 1);
}

TEST_F(LocalAnsiTest, UnfinishedSequenceStaysPending) {
  // The cut falls inside a number. The pending text is kept as raw bytes, so the "3" here and the
  // "4" of the next call are read together as column 34.
  Feed(E + "[12;3");
  EXPECT_EQ(localAnsi.ansiPending, E + "[12;3");
  EXPECT_EQ(con_where_x(), 1);
  Feed("4H");
  EXPECT_EQ(con_where_x(), 34);
  EXPECT_EQ(con_where_y(), 12);
}

TEST_F(LocalAnsiTest, PendingNeverPassesItsCapacity) {
  // ESC, "[" and "0" leave room for 252 of the 400 semicolons. The sequence must still be open
  // when the text is full, or the "m" below would be shown as a letter.
  Feed(E + "[0" + std::string(400, ';'));
  EXPECT_EQ(localAnsi.ansiPending.size(), ShortString::kCapacity);
  Feed("m");
  EXPECT_TRUE(localAnsi.ansiPending.empty());
  EXPECT_EQ(con_text_attr(), 0x07);
}

TEST_F(LocalAnsiTest, SavedPositionSurvivesClear) {
  // Clearing sends the cursor home but must leave the saved position alone. CUP gives the row
  // first, so 7;9 is row 7, column 9, and the saved fields hold the same numbers counted from 1.
  Feed(E + "[7;9H" + E + "[s" + E + "[2J" + E + "[u");
  EXPECT_EQ(con_where_x(), 9);
  EXPECT_EQ(con_where_y(), 7);
  EXPECT_EQ(localAnsi.ansiSavedRow, 7);
  EXPECT_EQ(localAnsi.ansiSavedCol, 9);
}

TEST_F(LocalAnsiTest, MovesAreRelativeToTheWindow) {
  // Column 3 of a window starting at column 11 is screen column 13, and row 2 from row 6 is screen
  // row 7. After the "x" the cursor is at 4,2 in the window, and the refused move to row 6 has to
  // leave it there.
  con_window(11, 6, 40, 10);
  Feed(E + "[2;3Hx");
  EXPECT_EQ(CharAt(13, 7), 'x');
  Feed(E + "[6;1H");  // row 6 of a five-row window
  EXPECT_EQ(con_where_x(), 4);
  EXPECT_EQ(con_where_y(), 2);
}

TEST_F(LocalAnsiTest, TextWrapsAndScrollsInTheWindow) {
  FillStatusRows('s');
  // "a" and "b" fill columns 79 and 80 of the window's last row. "c" needs a new row, so the
  // window scrolls by one: the first two end up on row 22 and "c" starts row 23.
  Feed(E + "[23;79Habc");
  EXPECT_EQ(CharAt(79, 22), 'a');
  EXPECT_EQ(CharAt(80, 22), 'b');
  EXPECT_EQ(CharAt(1, 23), 'c');
  EXPECT_EQ(CharAt(1, 24), 's') << "the status rows never scroll";
}

// Input that may stop anywhere, with the machine state and the pending text expected at that
// point. In these rows the pending text is empty exactly when the state is Idle.
struct StateCase {
  const char* name;
  std::string in;
  AnsiState state;
  std::string pending;
};

// In PastCapacityStaysParameters the pending text is ESC, "[" and 253 digits, 255 bytes in all;
// the other 147 digits are dropped without ending the sequence.
const StateCase kStateCases[] = {
    {"TextLeavesIdle", "abc", AnsiState::Idle, ""},
    {"EscAlone", "ab" + E, AnsiState::Escape, E},
    {"EscEscStaysEscape", E + E, AnsiState::Escape, E},
    {"Bracket", E + "[", AnsiState::Bracket, E + "["},
    {"Parameters", E + "[12;3", AnsiState::Parameters, E + "[12;3"},
    {"ParametersEndingInSeparator", E + "[1;", AnsiState::Parameters, E + "[1;"},
    {"PastCapacityStaysParameters", E + "[" + std::string(400, '1'), AnsiState::Parameters,
     E + "[" + std::string(253, '1')},
    {"FinalEndsIt", E + "[12;3H", AnsiState::Idle, ""},
    {"BrokenOffBracketEndsIt", E + "[?", AnsiState::Idle, ""},
    {"EscThenLetterEndsIt", E + "x", AnsiState::Idle, ""},
    {"NewSequenceAfterText", E + "[0mab" + E + "[", AnsiState::Bracket, E + "["},
};

class LocalAnsiStateTest : public ::testing::TestWithParam<StateCase> {
 protected:
  void SetUp() override { ResetScreen(); }
};

TEST_P(LocalAnsiStateTest, StateAndPendingTextAgree) {
  const StateCase& c = GetParam();
  // Both entry points must leave the same state, since a sequence begun in one call can be
  // finished through either. The reset inside the loop keeps the first pass from leaking into the
  // second.
  for (bool machine_only : {false, true}) {
    SCOPED_TRACE(machine_only ? "machine only" : "whole");
    ResetScreen();
    if (machine_only) {
      FeedMachine(c.in);
    } else {
      Feed(c.in);
    }
    EXPECT_EQ(localAnsi.state, c.state);
    EXPECT_EQ(localAnsi.ansiPending.view(), c.pending);
  }
}

INSTANTIATE_TEST_SUITE_P(LocalAnsi, LocalAnsiStateTest, ::testing::ValuesIn(kStateCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Everything the interpreter leaves behind: both video pages, the cursor,
// the attribute and its own state.
struct Outcome {
  // Both pages are compared, so a stray write to the page not in use shows up too.
  std::string colour, mono;
  int col, row;
  std::uint8_t attr;
  AnsiState state;
  std::string pending;
  int savedRow, savedCol;
  // The defaulted comparison covers every member, so a member added later is compared without
  // further work here, but Observe must also fill it.
  bool operator==(const Outcome&) const = default;
};

Outcome Observe() {
  auto page = [](std::uint16_t segment) {
    // Copies the page, because the second run overwrites the same memory. The length is given, so
    // NUL bytes in the cells do not end the copy.
    return std::string(reinterpret_cast<const char*>(video_memory(segment)), kScreenBytes);
  };
  // The values are matched to Outcome's members by position, so the two orders must be kept the
  // same. Swapping two ints, such as column and row, would still compile.
  return {page(0xB800),
          page(0xB000),
          con_where_x(),
          con_where_y(),
          con_text_attr(),
          localAnsi.state,
          std::string(localAnsi.ansiPending.view()),
          localAnsi.ansiSavedRow,
          localAnsi.ansiSavedCol};
}

// Random input of the kind that reaches every state: text, the bytes that
// act, and sequences whole, broken off and overlong.
std::string RandomInput(std::mt19937& random) {
  // Many pieces are mere fragments, so that sequences also come about, or break off, where pieces
  // happen to meet: ESC, "[", "2" and "J" in a row clear the window. "65537" wraps to 1 at 16
  // bits.
  static const char* const kPieces[] = {
      "Hello, wall", "x",
      " ",           "\xC4\xC4\xC4",
      "\xDB",        "\r",
      "\n",          "\r\n",
      "\t",          "\x08",
      "\x7F",        "\x0C",
      "\x07",        "\x01",
      "\x1A",        "\x1B",
      "\x1B[",       "[",
      "0",           "1",
      "2",           "5",
      "9",           "23",
      "80",          "255",
      "65537",       ";",
      ";;",          "H",
      "F",           "f",
      "A",           "B",
      "C",           "D",
      "J",           "K",
      "m",           "s",
      "u",           "n",
      "?",           "h",
      "\x1B[2J",     "\x1B[0;1;33;44m",
      "\x1B[K",      "\x1B[s",
      "\x1B[u",      "\x1B[10;5H",
      "\x1B[3A",     "\x1B[12C",
  };
  std::string in;
  // From 0 to 199 pieces. An empty input is allowed; both runs then simply keep their starting
  // state.
  const int count = static_cast<int>(random() % 200);
  for (int i = 0; i < count; ++i) {
    // The three numbers past the end of the list select the generated pieces, each as likely as
    // any one listed piece. NUL needs a branch of its own because a C string from the list would
    // end before it.
    const std::size_t pick = random() % (std::size(kPieces) + 3);
    if (pick == std::size(kPieces)) {
      in += std::string(random() % 300, static_cast<char>('a' + random() % 26));  // long runs wrap and scroll
    } else if (pick == std::size(kPieces) + 1) {
      in += '\0';
    } else if (pick == std::size(kPieces) + 2) {
      // Parameters around the most the pending text holds.
      in += "\x1B[";
      // 245 to 264 parameter bytes, which with ESC and "[" makes 247 to 266: some stay under the
      // 255 that fit and some run over. Two of the twelve characters are semicolons, so about one
      // byte in six separates numbers.
      for (int n = 245 + static_cast<int>(random() % 20); n > 0; --n) in += "0123456789;;"[random() % 12];
    } else {
      in += kPieces[pick];
    }
  }
  return in;
}

// The run of text, and the sequence, taken in one step leave exactly what
// the machine leaves taking them a byte at a time, in the door window and in windows where wraps
// and scrolls come at every few bytes.
TEST(LocalAnsiFastPath, SameOutcomeAsTheMachineByteByByte) {
  struct Window {
    int x1, y1, x2, y2;
  };
  // The door window, then a window of 30 by 5, one a single column wide at the right edge, one a
  // single row high, and one of 8 by 2. The narrow ones make a run of text wrap or scroll almost
  // at once.
  const Window kWindows[] = {{1, 1, 80, 23}, {11, 6, 40, 10}, {80, 1, 80, 25}, {1, 23, 80, 23}, {5, 5, 12, 6}};
  // The fixed seed makes a failing round come back when the same build runs again. The generator
  // is not started anew for each window, so each one gets different input.
  std::mt19937 random(20261223);
  for (const Window& w : kWindows) {
    for (int round = 0; round < 200; ++round) {
      const std::string in = RandomInput(random);
      const std::uint8_t attr = static_cast<std::uint8_t>(random());
      // Puts both runs on the same footing. The window and attribute are set after ResetScreen,
      // which would otherwise put back 80 by 23 and 0x07.
      auto start = [&] {
        ResetScreen();
        con_window(w.x1, w.y1, w.x2, w.y2);
        con_set_text_attr(attr);
      };
      start();
      // Pieces of random length, so runs and sequences cross the calls.
      for (std::size_t at = 0; at < in.size();) {
        // At least 1, so the loop always moves on, and at most 255, so Feed passes the piece on in
        // a single call. The last step may take at past the end; substr has clipped that piece
        // already, and the loop then stops.
        const std::size_t n = 1 + random() % ShortString::kCapacity;
        Feed(in.substr(at, n));
        at += n;
      }
      // Must be taken before start runs again, since that wipes the screen and the state of the
      // first run.
      const Outcome fast = Observe();
      start();
      FeedMachine(in);
      const Outcome machine = Observe();
      // Stops at the first difference, as later rounds would only add noise. The message names the
      // cursor, the attribute and the colour page; if those agree, the difference is in the mono
      // page, the state, the pending text or the saved position.
      ASSERT_TRUE(fast == machine) << "window " << w.x1 << "," << w.y1 << "-" << w.x2 << "," << w.y2 << ", round "
                                   << round << ": cursor " << fast.col << "," << fast.row << " against " << machine.col
                                   << "," << machine.row << ", attribute " << int{fast.attr} << " against "
                                   << int{machine.attr} << ", screen "
                                   << (fast.colour == machine.colour ? "same" : "differs");
    }
  }
}

TEST(LocalAnsiHelpers, IsDigit) {
  for (int c = 0; c < 256; ++c) EXPECT_EQ(IsDigit(static_cast<std::uint8_t>(c)), c >= '0' && c <= '9') << c;
}

TEST(LocalAnsiHelpers, TakeNumberReadsFrontDigits) {
  ShortString text("10;5H");
  // The digits are removed from the caller's own string, which is how successive numbers can be
  // read from the same text.
  EXPECT_EQ(TakeNumber(text), 10);
  EXPECT_EQ(text, ";5H");
}

TEST(LocalAnsiHelpers, TakeNumberWithoutDigitsLeavesText) {
  ShortString text(";5H");
  // The result 0 does not tell a missing number from one that is 0 or wraps to 0. Only the text
  // shows it: here it is unchanged, while "65536m" below loses its digits.
  EXPECT_EQ(TakeNumber(text), 0);
  EXPECT_EQ(text, ";5H");
  ShortString empty;
  EXPECT_EQ(TakeNumber(empty), 0);
  EXPECT_TRUE(empty.empty());
}

TEST(LocalAnsiHelpers, TakeNumberWrapsAt16Bits) {
  // The digits are all consumed even when the number is too large: 65536 comes out as 0 and 70001
  // as 4465.
  ShortString text("65536m");
  EXPECT_EQ(TakeNumber(text), 0);
  EXPECT_EQ(text, "m");
  ShortString big("70001");
  EXPECT_EQ(TakeNumber(big), 70001 - 65536);
  EXPECT_TRUE(big.empty());
}

// Every attribute survives the trip through its own sequence, from any
// attribute before it: the sequence alone decides.
TEST_F(LocalAnsiTest, ColourCodeRoundTripsAllAttributes) {
  for (int a = 0; a < 256; ++a) {
    // Starting from no bits, all bits and the exact opposite of the target, a sequence that leaves
    // any bit of the attribute alone is caught. For 0x1C the opposite is 0xE3.
    for (std::uint8_t before : {std::uint8_t{0x00}, std::uint8_t{0xFF}, static_cast<std::uint8_t>(~a)}) {
      con_set_text_attr(before);
      LocalAnsiWrite(AnsiColorCode(static_cast<std::uint16_t>(a)));
      EXPECT_EQ(con_text_attr(), a) << "from " << int{before};
    }
  }
  // By now 768 sequences have gone through; a single character shown by one of them would have
  // moved the cursor.
  EXPECT_EQ(con_where_x(), 1) << "a colour sequence shows nothing";
}

TEST_F(LocalAnsiTest, ColourCodeRoundTripsFedBytewise) {
  for (int a = 0; a < 256; ++a) {
    // The opposite attribute alone is enough as a start here, because every bit then has to be
    // changed by the sequence.
    con_set_text_attr(static_cast<std::uint8_t>(~a));
    ShortString code = AnsiColorCode(static_cast<std::uint16_t>(a));
    // Feeds the machine directly, so the colour sequence is also read correctly without
    // LocalAnsiWrite's handling of whole runs.
    for (std::size_t i = 0; i < code.size(); ++i) LocalAnsiChar(code[i]);
    EXPECT_EQ(con_text_attr(), a);
  }
}

}  // namespace
