// Chat on the scripted platform: the split screen's halves, word wrap and
// scrolling on the local video memory and on what the caller receives, the
// line layout, and the way back to the door's screen.
//
// A chat is stopped in the middle with F9: the end throws out of ChatMode
// and leaves both screens as they stood.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "doorkit/core/door_info.h"
#include "doorkit/core/exit.h"
#include "doorkit/kit_state.h"
#include "doorkit/output/ansi_color.h"
#include "doorkit/output/output.h"
#include "doorkit/output/video.h"
#include "doorkit/supervision/chat.h"
#include "doorkit/supervision/status_line.h"
#include "platform/clock.h"
#include "platform/console/console.h"
#include "platform/dos/halt.h"
#include "platform/line/line_script.h"
#include "platform/pc/machine.h"
#include "tests/support/door_kit_fixture.h"
#include "tests/support/screen_memory.h"
#include "tests/support/vterm_screen.h"

namespace {

// A function key arrives as a zero byte and then its scan code. The length must be given, because
// a C string would end at that zero and leave the key text empty.
const std::string kF7("\0\x41", 2);
const std::string kF9("\0\x43", 2);
const std::string kF10("\0\x44", 2);

const std::string kChatEntered = "Chat mode entered..........";
const std::string kChatEnded = "Chat mode ended..........";

std::string Repeat(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

// "L01\r" ... for typing n numbered lines.
std::string NumberedLines(int first, int last, bool endLast) {
  std::string keys;
  for (int i = first; i <= last; ++i) {
    keys += 'L';
    // Two digits are written, so i must stay within 0 to 99: 7 gives L07 and 11 gives L11.
    keys += static_cast<char>('0' + i / 10);
    keys += static_cast<char>('0' + i % 10);
    // Without the last return the cursor stays right behind the last label, in column 4, which the
    // cursor checks after numbered lines rely on.
    if (i != last || endLast) keys += '\r';
  }
  return keys;
}

std::string Label(int i) { return NumberedLines(i, i, false); }

// Takes the sequence from the door's own builder, so the checks here concern where a colour is
// sent; the exact bytes are pinned down in the colour tests.
std::string Colour(std::uint16_t attribute) { return std::string(AnsiColorCode(attribute).view()); }

class ChatTest : public ScriptedCallTest {
 protected:
  void SetUp() override {
    ScriptedCallTest::SetUp();
    DoorInfo.userName = "Ada Lovelace";
    DoorInfo.doorName = "Tavrel Wall";
    DrawStatusLine(true);
    // Taken last, so that times are counted from the end of the set-up.
    start_ = clock_.NowMicros();
  }

  // What opening the port sent is dropped, so that Sent() and the caller's
  // screen rendered from it hold only what the test made the door send.
  void Remote(std::int32_t rate) {
    ScriptedCallTest::Remote(rate);
    line_.TakeSent();
  }

  // What the caller's terminal shows of everything sent. A BBS caller's
  // terminal homes the cursor on a clear and clears on a form feed, which
  // this one is told in so many words.
  void RenderCallerScreen(VtermScreen& screen) {
    std::string bytes;
    const std::string sent = Sent();
    for (std::size_t i = 0; i < sent.size(); ++i) {
      if (sent[i] == '\f') {
        bytes += "\x1b[2J\x1b[H";
      } else if (sent.compare(i, 4, "\x1b[2J") == 0) {
        // Near the end compare sees fewer than four bytes, which cannot equal the sequence, so no
        // length check is needed before it.
        bytes += "\x1b[2J\x1b[H";
        // Three here and one from the loop itself pass over the four bytes matched.
        i += 3;
      } else {
        bytes += sent[i];
      }
    }
    screen.Feed(bytes);
  }

  // Chat until F9 stops it; the end must come from that key.
  void ChatUntilHalt() {
    auto end = RunToHalt([] { ChatMode(); });
    // A failed ASSERT leaves only this helper; the test that called it goes on with its own
    // checks.
    ASSERT_TRUE(end.has_value()) << "chat ended before F9";
    EXPECT_EQ(end->code, 0);
  }
};

// ---- The split screen, local call ---------------------------------------------

TEST_F(ChatTest, DrawsTheDividerAndTheTitle) {
  // The key is queued before chat starts: chat draws its screen, reads F9 and stops, so the
  // picture is the untouched opening one.
  Keys(kF9);
  ChatUntilHalt();
  EXPECT_TRUE(chatState.chatActive);
  for (int col = 1; col <= 80; ++col) {
    // The title is 13 characters long and takes columns 33 to 45; it is checked on its own below.
    if (col >= 33 && col <= 45) continue;
    // 0xCD is the double line of code page 437. The cast matters where char is signed, since the
    // value would then compare as a negative number.
    EXPECT_EQ(static_cast<std::uint8_t>(CharAt(col, 11)), 0xCD) << "column " << col;
    EXPECT_EQ(AttrAt(col, 11), 0x0E) << "column " << col;
  }
  std::string title;
  for (int col = 33; col <= 45; ++col) title += CharAt(col, 11);
  EXPECT_EQ(title, "[ Chat Mode ]");
  EXPECT_EQ(AttrAt(33, 11), 0x0E);
  // Only the brackets share the divider's colour; the text between them, from column 34 to 44, has
  // its own.
  EXPECT_EQ(AttrAt(34, 11), 0x0A);
  EXPECT_EQ(AttrAt(44, 11), 0x0A);
  EXPECT_EQ(AttrAt(45, 11), 0x0E);
  for (int row = 1; row <= 10; ++row) EXPECT_EQ(RowText(row), "") << "row " << row;
  // Rows 12 to 23 are the caller's half. The rows below hold the status line and are left out.
  for (int row = 12; row <= 23; ++row) EXPECT_EQ(RowText(row), "") << "row " << row;
  EXPECT_EQ(con_where_x(), 1);
  EXPECT_EQ(con_where_y(), 1);
  EXPECT_EQ(con_text_attr(), 0x0F);
}

TEST_F(ChatTest, SysopTypesInWhiteFromTheTopLeft) {
  Keys("Hello" + kF9);
  ChatUntilHalt();
  EXPECT_EQ(RowText(1), "Hello");
  EXPECT_EQ(AttrAt(1, 1), 0x0F);
  EXPECT_EQ(AttrAt(5, 1), 0x0F);
  EXPECT_EQ(con_where_x(), 6);
  EXPECT_EQ(con_where_y(), 1);
}

TEST_F(ChatTest, CarriageReturnStartsTheNextRow) {
  Keys("one\rtwo" + kF9);
  ChatUntilHalt();
  EXPECT_EQ(RowText(1), "one");
  EXPECT_EQ(RowText(2), "two");
  EXPECT_EQ(con_where_x(), 4);
  EXPECT_EQ(con_where_y(), 2);
}

struct WrapCase {
  const char* name;
  std::string keys;
  std::string row1;
  std::string row2;
  int column;  // the cursor's afterwards, on row 2
};

// Each case types a line that fills 79 columns or comes up to that limit, then one key more, and
// checks both rows and where the cursor ends.
class ChatWrapTest : public ChatTest, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(ChatWrapTest, LineOfSeventyNineThenOneMore) {
  const WrapCase& c = GetParam();
  Keys(c.keys + kF9);
  ChatUntilHalt();
  EXPECT_EQ(RowText(1), c.row1);
  EXPECT_EQ(CharAt(80, 1), ' ') << "column 80 is never written";
  EXPECT_EQ(RowText(2), c.row2);
  EXPECT_EQ(RowText(3), "");
  EXPECT_EQ(con_where_x(), c.column);
  EXPECT_EQ(con_where_y(), 2);
  EXPECT_EQ(AttrAt(1, 2), 0x0F);
}

// In the first case 70 letters, a blank and 8 more make 79, so the c is the eightieth and takes
// its word along: nine characters on row 2, cursor in column 10. In the second, 3 + 60 + 1 + 15 is
// 79 again, and the break must fall at the last blank, not at the one in column 3. Without a blank
// just the new letter moves.
INSTANTIATE_TEST_SUITE_P(
    ChatWrapCases, ChatWrapTest,
    ::testing::Values(WrapCase{"LastWordMovesWithTheLetter", Repeat('a', 70) + " " + Repeat('b', 8) + "c",
                               Repeat('a', 70), Repeat('b', 8) + "c", 10},
                      WrapCase{"LastBlankOfSeveralCounts", "ab " + Repeat('a', 60) + " " + Repeat('d', 15) + "e",
                               "ab " + Repeat('a', 60), Repeat('d', 15) + "e", 17},
                      WrapCase{"NoBlankBreaksAfterTheSeventyNinth", Repeat('x', 79) + "y", Repeat('x', 79), "y", 2},
                      WrapCase{"BlankAtTheEndCarriesOnlyTheLetter", Repeat('x', 78) + " y", Repeat('x', 78), "y", 2},
                      WrapCase{"BlankAtColumn79IsNotWritten", Repeat('a', 78) + " z", Repeat('a', 78), "z", 2},
                      WrapCase{"BlankAtColumn80IsNotWritten", Repeat('a', 79) + " z", Repeat('a', 79), "z", 2}),
    [](const ::testing::TestParamInfo<WrapCase>& info) { return std::string(info.param.name); });

TEST_F(ChatTest, BlankAtColumn80BeforeAnythingElseLeavesAnEmptyNewRow) {
  // The blank is the eightieth key. It causes the wrap but is not carried over, so the new row is
  // empty and the cursor waits in column 1.
  Keys(Repeat('a', 79) + " " + kF9);
  ChatUntilHalt();
  EXPECT_EQ(RowText(1), Repeat('a', 79));
  EXPECT_EQ(RowText(2), "");
  EXPECT_EQ(con_where_x(), 1);
  EXPECT_EQ(con_where_y(), 2);
}

TEST_F(ChatTest, EleventhSysopLineKeepsTheLastFourAtTheTop) {
  // The ten rows above the divider are full after L10. L11 then makes the half clear itself, put
  // L07 to L10 back on rows 1 to 4 and go on in row 5.
  Keys(NumberedLines(1, 11, false) + kF9);
  ChatUntilHalt();
  EXPECT_EQ(RowText(1), "L07");
  EXPECT_EQ(RowText(2), "L08");
  EXPECT_EQ(RowText(3), "L09");
  EXPECT_EQ(RowText(4), "L10");
  EXPECT_EQ(RowText(5), "L11");
  for (int row = 6; row <= 10; ++row) EXPECT_EQ(RowText(row), "") << "row " << row;
  EXPECT_EQ(static_cast<std::uint8_t>(CharAt(1, 11)), 0xCD) << "the divider stays";
  EXPECT_EQ(CharAt(33, 11), '[');
  EXPECT_EQ(RowText(12), "");
  EXPECT_EQ(AttrAt(1, 1), 0x0F) << "the kept rows come back in the sysop's colour";
  EXPECT_EQ(con_where_x(), 4);
  EXPECT_EQ(con_where_y(), 5);
}

TEST_F(ChatTest, ScrolledHalfFillsAgainAndScrollsAgain) {
  // Rows 5-10 take six more lines; the seventh scrolls again.
  Keys(NumberedLines(1, 17, false) + kF9);
  ChatUntilHalt();
  // L11 to L16 fill rows 5 to 10, so L17 is the line that scrolls, with L13 to L16 kept above it.
  EXPECT_EQ(RowText(1), "L13");
  EXPECT_EQ(RowText(4), "L16");
  EXPECT_EQ(RowText(5), "L17");
  EXPECT_EQ(RowText(6), "");
}

TEST_F(ChatTest, WrapOnTheLastRowScrollsTheHalf) {
  // Nine lines with their returns put the cursor on row 10, the last of the half. The next 79
  // characters fill that row, and the c then needs a wrap and a scroll at once.
  Keys(NumberedLines(1, 9, true) + Repeat('a', 70) + " " + Repeat('b', 8) + "c" + kF9);
  ChatUntilHalt();
  EXPECT_EQ(RowText(1), "L07");
  EXPECT_EQ(RowText(3), "L09");
  EXPECT_EQ(RowText(4), Repeat('a', 70)) << "the last word left the row before it scrolled";
  EXPECT_EQ(RowText(5), Repeat('b', 8) + "c");
  EXPECT_EQ(con_where_x(), 10);
  EXPECT_EQ(con_where_y(), 5);
}

TEST_F(ChatTest, BackspaceErasesTheLastCharacter) {
  Keys("abc\bd" + kF9);
  ChatUntilHalt();
  EXPECT_EQ(RowText(1), "abd");
  EXPECT_EQ(con_where_x(), 4);
}

TEST_F(ChatTest, BackspaceAtColumnOneDoesNothing) {
  // Two of the four backspaces empty the row and the other two find column 1. On the second row,
  // the backspace after the one that erased x must not climb back to the c.
  Keys("ab\b\b\b\bc\rx\b\by" + kF9);
  ChatUntilHalt();
  EXPECT_EQ(RowText(1), "c");
  EXPECT_EQ(RowText(2), "y") << "lines are never joined";
  EXPECT_EQ(con_where_x(), 2);
  EXPECT_EQ(con_where_y(), 2);
}

TEST_F(ChatTest, FormFeedIsIgnored) {
  // A form feed passed on to the screen would clear it, so the divider is checked as well as the
  // text.
  Keys("a\fb" + kF9);
  ChatUntilHalt();
  EXPECT_EQ(RowText(1), "ab");
  EXPECT_EQ(static_cast<std::uint8_t>(CharAt(1, 11)), 0xCD);
}

TEST_F(ChatTest, FunctionKeysKeepWorkingInsideChat) {
  // Each function key is two bytes, and neither of them may turn up as typed text between the
  // letters.
  Keys("a" + kF7 + "b" + kF10 + "c" + kF9);
  ChatUntilHalt();
  EXPECT_EQ(DoorInfo.minutesAllowed, 65);
  EXPECT_EQ(RowText(1), "abc") << "F10 inside chat opens no second chat";
  EXPECT_EQ(static_cast<std::uint8_t>(CharAt(1, 11)), 0xCD);
}

TEST_F(ChatTest, EscapeEndsChat) {
  Keys("bye\x1b");
  auto end = RunToHalt([] { ChatMode(); });
  // Escape lets ChatMode return in the ordinary way, so there is no end to report; F9 would have
  // filled the optional.
  EXPECT_FALSE(end.has_value());
  EXPECT_FALSE(chatState.chatActive);
  EXPECT_FALSE(kbd_key_pressed());
}

// ---- The way back ---------------------------------------------------------------

class ChatWayBackTest : public ChatTest {
 protected:
  // A door screen in three colours, the cursor at column 10 of row 5, the
  // colour yellow on blue.
  void PaintDoorScreen() {
    con_goto_xy(1, 2);
    con_set_text_attr(0x0A);
    con_write(ShortString("Wall line one"));
    con_goto_xy(5, 9);
    con_set_text_attr(0x4F);
    con_write(ShortString("Red band"));
    con_goto_xy(1, 23);
    con_set_text_attr(0x0B);
    con_write(ShortString("Bottom row"));
    con_goto_xy(10, 5);
    con_set_text_attr(0x1E);
    // Chat paints over this same video memory, so the picture has to be copied out before it
    // starts. The copy holds characters and attributes alike.
    std::memcpy(before_, CellAt(1, 1), kScreenBytes);
  }

  // Rows 1-22 whole, and row 23 up to column 78, as the image had them.
  void ExpectDoorWindowAsBefore(bool attributesToo) {
    for (int row = 1; row <= 23; ++row) {
      // The repaint stops after column 78 of row 23, so the last two cells of that row are not
      // compared.
      int columns = row == 23 ? 78 : 80;
      for (int col = 1; col <= columns; ++col) {
        // Two bytes a cell: column 10 of row 5 is at ((5 - 1) * 80 + 9) * 2 = 658, with its
        // attribute at 659.
        int at = ((row - 1) * 80 + (col - 1)) * 2;
        ASSERT_EQ(CharAt(col, row), before_[at]) << "character at column " << col << ", row " << row;
        if (attributesToo) {
          ASSERT_EQ(AttrAt(col, row), before_[at + 1]) << "attribute at column " << col << ", row " << row;
        }
      }
    }
  }

  std::uint8_t before_[kScreenBytes] = {};
};

TEST_F(ChatWayBackTest, RepaintsTheDoorWindowAndPutsCursorAndColourBack) {
  PaintDoorScreen();
  Keys("all typed over\rand more\x1b");
  // Needs no RunToHalt around it, because the keys end in Escape and chat returns to the caller.
  ChatMode();
  ExpectDoorWindowAsBefore(true);
  EXPECT_EQ(con_where_x(), 10);
  EXPECT_EQ(con_where_y(), 5);
  EXPECT_EQ(con_text_attr(), 0x1E);
  EXPECT_FALSE(chatState.chatActive);
  EXPECT_NE(RowText(24).find("Ada Lovelace"), std::string::npos) << "the status line is painted again";
}

TEST_F(ChatWayBackTest, CallerSeesTheDoorScreenAgain) {
  Remote(19200);
  PaintDoorScreen();
  // The sysop types half a second after the caller, so both halves hold text by the time Escape
  // comes and the repaint has to remove both.
  KeysAt(At(1.0), "hello\x1b");
  CallerSends(0.5, "from the caller");
  ChatMode();
  ExpectDoorWindowAsBefore(true);

  // The door sends code page 437 bytes, so the terminal must decode them that way; otherwise the
  // divider and other high characters would come out wrong.
  VtermScreen caller(25, 80, ScreenEncoding::kCp437);
  RenderCallerScreen(caller);
  EXPECT_EQ(caller.RowText(2), "Wall line one") << caller.Dump();
  EXPECT_EQ(caller.RowText(9), "    Red band");
  EXPECT_EQ(caller.RowText(23), "Bottom row");
  EXPECT_EQ(caller.RowText(12), "") << "the chat is gone";
  // Red band was painted in 0x4F: the low half is 15, the high half 4. Cell takes the row first,
  // unlike CharAt and AttrAt, which take the column first.
  EXPECT_EQ(caller.Cell(9, 5).pc_fg, 15);
  EXPECT_EQ(caller.Cell(9, 5).pc_bg, 4);
  EXPECT_EQ(caller.Cursor(), (ScreenPos{5, 10}));
  std::string sent = Sent();
  // The blank is written in the colour just sent, and the backspace steps back over it. The
  // closing sequence names row 5, then column 10.
  std::string last = Colour(0x1E) + " \b\x1b[5;10H";
  // Sizes are unsigned, so for a shorter text the subtraction below would wrap round to a huge
  // number.
  ASSERT_GE(sent.size(), last.size());
  EXPECT_EQ(sent.substr(sent.size() - last.size()), last) << "colour, blank and back, then the cursor";
}

// ---- Both sides on a remote call ------------------------------------------------

TEST_F(ChatTest, CallerTypesInCyanBelowTheDivider) {
  Remote(19200);
  CallerSends(0.5, "hey there");
  // Half a second after the caller's text, so that chat has shown all of it before the key stops
  // it.
  KeysAt(At(1.0), kF9);
  ChatUntilHalt();
  EXPECT_EQ(RowText(12), "hey there");
  EXPECT_EQ(AttrAt(1, 12), 0x0B);
  EXPECT_EQ(RowText(1), "");

  VtermScreen caller(25, 80, ScreenEncoding::kCp437);
  RenderCallerScreen(caller);
  EXPECT_EQ(caller.RowText(12), "hey there") << caller.Dump();
  EXPECT_EQ(caller.Cell(12, 1).pc_fg, 11);
  EXPECT_EQ(caller.Find("[ Chat Mode ]"), (ScreenPos{11, 33}));
  // U+2550 is what 0xCD stands for in code page 437. Checking columns 1 and 80 shows that the line
  // reached the caller at its full width.
  EXPECT_EQ(caller.Cell(11, 1).ch, U'\u2550') << "the double line";
  EXPECT_EQ(caller.Cell(11, 80).ch, U'\u2550');
}

TEST_F(ChatTest, SidesKeepTheirOwnCursors) {
  Remote(19200);
  // The two sides take turns: ab, cd, e, then a return and f. Each has to go on where it left off,
  // although the other wrote in between.
  KeysAt(At(0.5), "ab");
  CallerSends(1.0, "cd");
  KeysAt(At(1.5), "e");
  CallerSends(2.0, "\rf");
  KeysAt(At(2.5), kF9);
  ChatUntilHalt();
  EXPECT_EQ(RowText(1), "abe");
  EXPECT_EQ(RowText(12), "cd");
  EXPECT_EQ(RowText(13), "f");
  EXPECT_EQ(AttrAt(3, 1), 0x0F);
  EXPECT_EQ(AttrAt(1, 13), 0x0B);

  std::string sent = Sent();
  // A change of side sends the colour and then an absolute position. The caller starts at row 12,
  // column 1, and the sysop's e goes to column 3, right behind ab.
  EXPECT_NE(sent.find(Colour(0x0B) + "\x1b[12;1Hcd"), std::string::npos);
  EXPECT_NE(sent.find(Colour(0x0F) + "\x1b[1;3He"), std::string::npos);

  VtermScreen caller(25, 80, ScreenEncoding::kCp437);
  RenderCallerScreen(caller);
  EXPECT_EQ(caller.RowText(1), "abe") << caller.Dump();
  EXPECT_EQ(caller.RowText(12), "cd");
  EXPECT_EQ(caller.RowText(13), "f");
}

TEST_F(ChatTest, EleventhCallerLineKeepsTheLastFourBelowTheDivider) {
  Remote(19200);
  // The lower half runs to row 23, twelve rows, yet it scrolls at the eleventh line just as the
  // upper one does: L07 to L10 go to rows 12 to 15 and L11 to row 16.
  CallerSends(0.5, NumberedLines(1, 11, false));
  KeysAt(At(2.0), kF9);
  ChatUntilHalt();
  EXPECT_EQ(RowText(12), "L07");
  EXPECT_EQ(RowText(13), "L08");
  EXPECT_EQ(RowText(14), "L09");
  EXPECT_EQ(RowText(15), "L10");
  EXPECT_EQ(RowText(16), "L11");
  for (int row = 17; row <= 23; ++row) EXPECT_EQ(RowText(row), "") << "row " << row;
  EXPECT_EQ(static_cast<std::uint8_t>(CharAt(1, 11)), 0xCD);
  EXPECT_EQ(AttrAt(1, 12), 0x0B);

  VtermScreen caller(25, 80, ScreenEncoding::kCp437);
  RenderCallerScreen(caller);
  // Row 12 + i - 7 puts L07 on row 12 and L11 on row 16, the same rows as on the local screen.
  for (int i = 7; i <= 11; ++i) EXPECT_EQ(caller.RowText(12 + i - 7), Label(i)) << caller.Dump();
  for (int row = 17; row <= 23; ++row) EXPECT_EQ(caller.RowText(row), "") << "row " << row;
  EXPECT_EQ(caller.Cursor(), (ScreenPos{16, 4}));
}

TEST_F(ChatTest, CallerWrapsWordsToo) {
  Remote(19200);
  // The same 79 characters and one more as the sysop's first wrap case, here sent over the line
  // and wrapped from row 12 to row 13.
  CallerSends(0.5, Repeat('a', 70) + " " + Repeat('b', 8) + "c");
  KeysAt(At(2.0), kF9);
  ChatUntilHalt();
  EXPECT_EQ(RowText(12), Repeat('a', 70));
  EXPECT_EQ(RowText(13), Repeat('b', 8) + "c");

  VtermScreen caller(25, 80, ScreenEncoding::kCp437);
  RenderCallerScreen(caller);
  EXPECT_EQ(caller.RowText(12), Repeat('a', 70)) << caller.Dump();
  EXPECT_EQ(caller.RowText(13), Repeat('b', 8) + "c");
}

TEST_F(ChatTest, CallerBackspaceAtColumnOneAndFormFeedDoNothing) {
  Remote(19200);
  CallerSends(0.5, "\b\bx\fy");
  KeysAt(At(1.0), kF9);
  ChatUntilHalt();
  EXPECT_EQ(RowText(12), "xy");
  EXPECT_EQ(static_cast<std::uint8_t>(CharAt(1, 11)), 0xCD);
  std::string sent = Sent();
  // The search starts at the title, because a form feed from before the drawing would be no fault
  // of the caller's key.
  EXPECT_EQ(sent.find('\f', sent.find(" Chat Mode ")), std::string::npos) << "no form feed after the drawing";
}

TEST_F(ChatTest, EscapeFromTheCallerDoesNotEndChat) {
  Remote(19200);
  CallerSends(0.5, "\x1b");
  KeysAt(At(1.0), "still here");
  KeysAt(At(1.5), kF9);
  // Had the caller's escape closed the chat, ChatMode would have returned and this helper would
  // fail for want of an end.
  ChatUntilHalt();
  EXPECT_TRUE(chatState.chatActive);
  EXPECT_EQ(RowText(1), "still here");
}

TEST_F(ChatTest, AfterAFunctionKeyTheNextCharacterIsTheSysops) {
  Remote(19200);
  KeysAt(At(0.5), kF7);
  // F7 types nothing but leaves the turn with the sysop, so the caller's q lands on row 1 in the
  // sysop's white and row 12 stays empty. The character after a function key is taken without
  // asking which side it came from.
  CallerSends(1.0, "q");
  KeysAt(At(1.5), kF9);
  ChatUntilHalt();
  EXPECT_EQ(DoorInfo.minutesAllowed, 65);
  EXPECT_EQ(RowText(1), "q");
  EXPECT_EQ(AttrAt(1, 1), 0x0F);
  EXPECT_EQ(RowText(12), "");
}

// ---- ANSI lent on a positive probe --------------------------------------------

TEST_F(ChatWayBackTest, LocalCallWithoutAnsiGetsTheSplitScreen) {
  DoorInfo.ansiEnabled = false;
  Keys("typed" + kF9);
  // A local call passes the probe without an answer from anyone, so chat may lend itself ANSI and
  // draw the split screen although the setting is off.
  ChatUntilHalt();
  EXPECT_EQ(static_cast<std::uint8_t>(CharAt(1, 11)), 0xCD);
  EXPECT_EQ(CharAt(33, 11), '[');
  EXPECT_EQ(AttrAt(34, 11), 0x0A);
  EXPECT_EQ(RowText(1), "typed");
  EXPECT_EQ(AttrAt(1, 1), 0x0F);
  EXPECT_FALSE(DoorInfo.ansiEnabled) << "an end that unwinds puts the setting back";
  EXPECT_FALSE(chatState.ansiLent);
}

TEST_F(ChatWayBackTest, WayBackAfterALoanFollowsTheCallersSetting) {
  DoorInfo.ansiEnabled = false;
  PaintDoorScreen();
  Keys("typed\x1b");
  ChatMode();
  EXPECT_FALSE(DoorInfo.ansiEnabled);
  EXPECT_FALSE(chatState.ansiLent);
  // Characters only, in the colour the door had: without ANSI there is no
  // colour to send and no cursor to place.
  ExpectDoorWindowAsBefore(false);
  // This row was painted in 0x0A. Finding 0x1E on it shows that its characters were written anew
  // in the colour in force when chat began.
  EXPECT_EQ(AttrAt(1, 2), 0x1E);
  EXPECT_EQ(con_text_attr(), 0x1E);
  // The cursor stays where the repaint ended, right after column 78 of row 23, and does not return
  // to column 10 of row 5.
  EXPECT_EQ(con_where_x(), 79);
  EXPECT_EQ(con_where_y(), 23);
}

TEST_F(ChatWayBackTest, RemoteLoanSendsTheDoorsColourBackBeforeTheRepaint) {
  DoorInfo.ansiEnabled = false;
  Remote(19200);
  PaintDoorScreen();
  CallerSends(0.3, "\x1b[5;10R");
  // Two seconds lie well past the probe, which ends about a second after the last byte of the
  // answer, near 1.3 s.
  KeysAt(At(2.0), "hi\x1b");
  ChatMode();
  EXPECT_FALSE(DoorInfo.ansiEnabled);
  std::string sent = Sent();
  std::size_t drawn = sent.find(" Chat Mode ");
  ASSERT_NE(drawn, std::string::npos) << "the split screen is drawn for a terminal that answered";
  std::size_t typed = sent.find("hi", drawn);
  ASSERT_NE(typed, std::string::npos);
  // The chat colour goes back to the door's as a sequence, then the way
  // back clears with a form feed and repaints characters only.
  std::string tail = sent.substr(typed + 2);
  EXPECT_EQ(tail.substr(0, Colour(0x1E).size() + 1), Colour(0x1E) + "\f");
  // Starting the search behind the first colour skips the one sequence that is allowed; any later
  // ESC [ makes the check fail.
  EXPECT_EQ(tail.find("\x1b[", Colour(0x1E).size()), std::string::npos) << "no sequence in the repaint";
  EXPECT_NE(tail.find("Wall line one"), std::string::npos);
  EXPECT_EQ(tail.substr(tail.size() - 2), " \b");
}

TEST_F(ChatTest, EndInsideALoanedChatSignsOffInColour) {
  DoorInfo.ansiEnabled = false;
  Remote(19200);
  // With the door's exit procedure registered, the end that F9 causes also sends the sign-off,
  // which the checks read from whatever follows the typed hi.
  exit_register(DoorExitProc);
  CallerSends(0.3, "\x1b[5;10R");
  KeysAt(At(2.0), "hi" + kF9);
  ChatUntilHalt();
  std::string sent = Sent();
  std::size_t typed = sent.find("hi", sent.find(" Chat Mode "));
  ASSERT_NE(typed, std::string::npos);
  std::string signOff = sent.substr(typed + 2);
  // The caller's terminal holds chat's colours; the sign-off's sequences,
  // the last one light grey, take them away again.
  EXPECT_EQ(signOff.substr(0, Colour(0x0A).size()), Colour(0x0A));
  EXPECT_NE(signOff.rfind(Colour(0x07)), std::string::npos);
  EXPECT_FALSE(DoorInfo.ansiEnabled);
}

// ---- The line layout -------------------------------------------------------------

class ChatLineLayoutTest : public ChatTest {
 protected:
  // A caller whose terminal does not answer the probe: three seconds at
  // 2400 bps, then the line layout.
  void SetUp() override {
    ChatTest::SetUp();
    DoorInfo.ansiEnabled = false;
    // 2400 is the lowest rate that gets the three-second wait; a slower caller would be probed for
    // six seconds and the times below would come too early.
    Remote(2400);
  }
  // The unanswered probe takes 54 tick changes, about 2.97 s. Caller input scripted before that
  // would reach the probe and not the chat.
  static constexpr double kProbeOver = 3.5;

  // What was sent after the entry message.
  std::string AfterEntry() {
    std::string sent = Sent();
    std::size_t at = sent.find(kChatEntered + "\r\n\r\n");
    // The text returned here matches none of the expected ones, so a missing message shows up
    // plainly in the failure and not as a cut at a meaningless place.
    if (at == std::string::npos) return "(no entry message)";
    // The 4 stands for the two line ends that follow the message.
    return sent.substr(at + kChatEntered.size() + 4);
  }
};

TEST_F(ChatLineLayoutTest, EntryAndEndMessages) {
  KeysAt(At(kProbeOver), "hi\x1b");
  ChatMode();
  std::string sent = Sent();
  EXPECT_NE(sent.find("\r\n" + kChatEntered + "\r\n\r\n"), std::string::npos);
  EXPECT_EQ(sent.find(" Chat Mode "), std::string::npos);
  std::string after = AfterEntry();
  // The lengths added are those of the typed hi, the line end after it, the end message and its
  // own line end.
  EXPECT_EQ(after.substr(0, 2 + 2 + kChatEnded.size() + 2), "hi\r\n" + kChatEnded + "\r\n");
  EXPECT_EQ(after[after.size() - 2], ' ');
  EXPECT_EQ(after.back(), '\b');
  EXPECT_FALSE(chatState.chatActive);
  EXPECT_GE(SecondsWaited(), kProbeOver + 1.0) << "a second's pause after the end message";
}

TEST_F(ChatLineLayoutTest, BackspaceAndBlankGoOutUnchanged) {
  KeysAt(At(kProbeOver), "ab\b c\x1b");
  ChatMode();
  // Five keys give five bytes: a backspace goes out as a single byte here, where rubbing out would
  // take three.
  EXPECT_EQ(AfterEntry().substr(0, 5), "ab\b c");
}

TEST_F(ChatLineLayoutTest, CarriageReturnLeavesABlankLine) {
  KeysAt(At(kProbeOver), "a\rb");
  CallerSends(kProbeOver + 1.0, "c\rd");
  KeysAt(At(kProbeOver + 2.0), "\x1b");
  ChatMode();
  // One return sends two line ends. Both sides share the line, so the caller's c follows the
  // sysop's b directly: 1 + 4 + 2 + 4 + 1 = 12 bytes.
  EXPECT_EQ(AfterEntry().substr(0, 12), "a\r\n\r\nbc\r\n\r\nd");
}

TEST_F(ChatLineLayoutTest, CallerEscapeAndFormFeedAreShown) {
  // The split screen drops a form feed, but this layout passes it on with the escape. Only an
  // escape from the sysop's keyboard ends the chat.
  CallerSends(kProbeOver, "x\x1b\fy");
  KeysAt(At(kProbeOver + 1.0), "z\x1b");
  ChatMode();
  EXPECT_EQ(AfterEntry().substr(0, 5), "x\x1b\fyz");
}

TEST_F(ChatLineLayoutTest, LostCarrierEndsTheProgramSilently) {
  // The drop comes a second after the probe is over, so it is the chat's own loop that must notice
  // it; the entry message has gone out and nothing may follow.
  wire_.DropCarrierAt(At(kProbeOver + 1.0));
  auto end = RunToHalt([] { ChatMode(); });
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->code, 0);
  EXPECT_EQ(AfterEntry(), "");
}

TEST_F(ChatLineLayoutTest, StatusLineRefreshedAfterAMinute) {
  // 62 s here and 59 s in the next test lie on either side of the first full minute, so together
  // they show when the time on the status line moves.
  KeysAt(At(62.0), kF9);
  ChatUntilHalt();
  EXPECT_NE(RowText(24).find("Time On  :   1"), std::string::npos) << RowText(24);
}

TEST_F(ChatLineLayoutTest, StatusLineNotRefreshedWithinTheMinute) {
  KeysAt(At(59.0), kF9);
  ChatUntilHalt();
  EXPECT_NE(RowText(24).find("Time On  :   0"), std::string::npos) << RowText(24);
}

TEST_F(ChatLineLayoutTest, NoWatchdogRunsInTheLineLayout) {
  // Nobody types for 400 s, more than six and a half minutes, before Escape comes. Chat must still
  // be running to take it and return in the ordinary way.
  KeysAt(At(400.0), "\x1b");
  auto end = RunToHalt([] { ChatMode(); });
  EXPECT_FALSE(end.has_value()) << "no idle end after minutes without a key";
}

// ---- ChatLineOut --------------------------------------------------------------------

class ChatLineOutTest : public ChatTest {
 protected:
  // Writes straight to the console, leaving the cursor right behind the text, which is the state
  // ChatLineOut starts from.
  void Row3(const std::string& text) {
    con_goto_xy(1, 3);
    con_write(ShortString(text));
  }
};

TEST_F(ChatLineOutTest, BeforeColumn80TheCharacterIsWritten) {
  Row3("ab");
  ChatLineOut('c');
  EXPECT_EQ(RowText(3), "abc");
}

TEST_F(ChatLineOutTest, AtColumn80TheLastWordMovesDown) {
  Row3(Repeat('a', 70) + " " + Repeat('b', 8));
  ASSERT_EQ(con_where_x(), 80);
  // Only the z is handed over, so the word to move has to be found on the screen itself: eight
  // letters go down, the z follows, and the cursor ends in column 10.
  ChatLineOut('z');
  EXPECT_EQ(RowText(3), Repeat('a', 70));
  EXPECT_EQ(RowText(4), Repeat('b', 8) + "z");
  EXPECT_EQ(con_where_x(), 10);
  EXPECT_EQ(con_where_y(), 4);
}

TEST_F(ChatLineOutTest, AtColumn80WithoutABlankTheLineRunsOn) {
  Row3(Repeat('x', 79));
  ChatLineOut('z');
  // Unlike the split screen, this path does write column 80. The full row then takes the cursor to
  // column 1 of row 4.
  EXPECT_EQ(RowText(3), Repeat('x', 79) + "z");
  EXPECT_EQ(con_where_x(), 1);
  EXPECT_EQ(con_where_y(), 4);
}

TEST_F(ChatLineOutTest, BlankInColumnOneIsNoBoundary) {
  Row3(" " + Repeat('x', 78));
  // Breaking at a blank in column 1 would move the whole text and leave the row empty, so the line
  // counts as one without a blank and runs on.
  ChatLineOut('z');
  EXPECT_EQ(RowText(3), " " + Repeat('x', 78) + "z");
  EXPECT_EQ(con_where_y(), 4);
}

TEST_F(ChatLineOutTest, BlankInColumn79CarriesOnlyTheCharacter) {
  // Nothing to erase; the line end's blank lands in column 80 and wraps, so
  // the character comes two rows down.
  Row3(Repeat('a', 78) + " ");
  ChatLineOut('z');
  EXPECT_EQ(RowText(3), Repeat('a', 78));
  EXPECT_EQ(RowText(4), "");
  EXPECT_EQ(RowText(5), "z");
}

TEST_F(ChatLineOutTest, CallerSeesTheSameWrap) {
  Remote(19200);
  DoorInfo.ansiEnabled = false;
  std::string line = Repeat('a', 70) + " " + Repeat('b', 8);
  // DoorWrite and not con_write, because the caller's terminal must hold the line as well; the
  // rub-outs would otherwise erase nothing there.
  DoorWrite(ShortString(line));
  ChatLineOut('z');
  VtermScreen caller(25, 80, ScreenEncoding::kCp437);
  RenderCallerScreen(caller);
  EXPECT_EQ(caller.RowText(1), Repeat('a', 70)) << caller.Dump();
  EXPECT_EQ(caller.RowText(2), Repeat('b', 8) + "z");
}

// ---- ChatWrapWord and ChatScrollHalf on their own -----------------------------------

TEST_F(ChatTest, WrapWordOfABlankCarriesNothingAndWritesNothing) {
  Remote(19200);
  // The blank that falls on the limit is itself the break, so no word is taken off the row and no
  // rub-out is sent.
  EXPECT_EQ(ChatWrapWord(ShortString(Repeat('a', 79)), ' '), "");
  EXPECT_EQ(Sent(), "");
}

TEST_F(ChatTest, WrapWordErasesTheWordAndTheBlankBeforeIt) {
  Remote(19200);
  ShortString carried = ChatWrapWord(ShortString(Repeat('a', 75) + " bcd"), 'e');
  EXPECT_EQ(carried, "bcde");
  std::string rubOuts;
  // Three for bcd and one for the blank before it. The e was never written, so it needs none.
  for (int i = 0; i < 3 + 1; ++i) rubOuts += "\b \b";
  EXPECT_EQ(Sent(), rubOuts);
}

TEST_F(ChatTest, ScrollHalfSendsClearsThenTheKeptRowsWithoutPositioning) {
  Remote(19200);
  std::string sent = Sent();
  ChatScrollHalf(ChatSide::Caller);
  sent = Sent();
  std::string clears = "\x1b[12;1H";
  // Ten rows are cleared, each to its end, and left by a line end rather than a position.
  for (int i = 0; i < 10; ++i) clears += "\x1b[K" + Colour(0x07) + "\r\n" + Colour(0x07);
  EXPECT_EQ(sent.substr(0, clears.size()), clears);
  std::string rest = sent.substr(clears.size());
  EXPECT_EQ(rest.substr(0, 7 + Colour(0x0B).size()), "\x1b[12;1H" + Colour(0x0B));
  // 7 is the length of the sequence that goes to row 12, column 1. The 320 bytes are four kept
  // rows of 80 columns, sent whole: each full row runs on into the next, so no position is needed
  // between them.
  EXPECT_EQ(rest.size(), 7 + Colour(0x0B).size() + 320);
}

}  // namespace
