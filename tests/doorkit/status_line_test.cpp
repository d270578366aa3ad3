// The status line on rows 24-25, read back cell by cell from video memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "doorkit/core/door_info.h"
#include "doorkit/kit_state.h"
#include "doorkit/output/video.h"
#include "doorkit/supervision/status_line.h"
#include "platform/clock.h"
#include "platform/console/console.h"
#include "platform/pc/machine.h"
#include "tests/support/door_kit_fixture.h"
#include "tests/support/screen_memory.h"

namespace {

constexpr std::uint16_t kSegment = 0xB800;
constexpr std::uint8_t kStatusAttr = 0x70;
constexpr std::uint16_t kVisibleShape = 0x0607;

// 80 blanks with the texts laid over them at their columns, in order.
std::string Row(const std::vector<std::pair<int, std::string>>& texts) {
  std::string row(80, ' ');
  for (const auto& [col, text] : texts) row.replace(static_cast<std::size_t>(col - 1), text.size(), text);
  return row;
}

// Each test sets fields of the global DoorInfo or statusState, draws, and reads the cells back
// from video memory. The clock is moved by hand, so the minutes shown are exact.
class StatusLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDoorKit(clock_);
    // The door's own window stops at row 23, so the status rows lie outside it and a draw has to
    // give this window back afterwards.
    con_window(1, 1, 80, 23);
    con_set_text_attr(0x07);
    bios_set_cursor_shape(kVisibleShape);
    DoorInfo.userName = "Jane Doe";
    DoorInfo.doorName = "Tavrel Wall";
    DoorInfo.securityLevel = 10;
  }
  void TearDown() override { ReleaseDoorKit(); }

  // The extra 10 seconds keep the elapsed time clear of a minute boundary: 5 minutes becomes 310
  // seconds, which still shows as 5.
  void UseMinutes(int minutes) { clock_.AdvanceSeconds(minutes * 60 + 10); }

  ManualClock clock_;
};

TEST_F(StatusLineTest, CallerModeLocal) {
  UseMinutes(5);
  DrawStatusLine(true);
  EXPECT_EQ(TextAt(1, 24, 80), Row({{2, "Jane Doe "}, {35, "Tavrel Wall"}, {66, "Time On  :   5"}}));
  EXPECT_EQ(TextAt(1, 25, 80),
            Row({{2, "Security Level: 10"}, {33, "[HOME] For Help"}, {52, "(LOCAL)"}, {66, "Time Left : 55"}}));
}

TEST_F(StatusLineTest, EveryStatusCellInStatusAttribute) {
  // The fill differs from the status line in both character and attribute, so a cell the draw
  // missed would show up.
  FillScreen('x', 0x07);
  DrawStatusLine(true);
  for (int row = 24; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) EXPECT_EQ(AttrAt(col, row), kStatusAttr) << col << "," << row;
  }
  EXPECT_EQ(CharAt(1, 24), ' ') << "a full draw clears first";
  EXPECT_EQ(CharAt(80, 25), ' ');
}

TEST_F(StatusLineTest, DoorWindowUntouched) {
  FillScreen('w', 0x1E);
  // A text row is 80 cells of two bytes, character then attribute, hence 160 bytes a row and 3680
  // for the door's 23 rows.
  std::vector<std::uint8_t> before(video_memory(kSegment), video_memory(kSegment) + 23 * 160);
  DrawStatusLine(true);
  DrawStatusLine(false);
  EXPECT_EQ(std::memcmp(video_memory(kSegment), before.data(), before.size()), 0);
}

TEST_F(StatusLineTest, Speed2400StartsAtColumn52) {
  DoorInfo.baudRate = 2400;
  DrawStatusLine(true);
  EXPECT_EQ(TextAt(51, 25, 8), " (2400) ");
}

// The bracketed speed is centred: its start is 55 less half its width, rounded down. "(300)" is 5
// wide and starts at 53, while "(2400)" and "(38400)" at 6 and 7 both start at 52.
TEST_F(StatusLineTest, Speed300StartsAtColumn53) {
  DoorInfo.baudRate = 300;
  DrawStatusLine(true);
  EXPECT_EQ(TextAt(52, 25, 7), " (300) ");
}

TEST_F(StatusLineTest, Speed38400) {
  DoorInfo.baudRate = 38400;
  DrawStatusLine(true);
  EXPECT_EQ(TextAt(51, 25, 9), " (38400) ");
}

TEST_F(StatusLineTest, LocalMarkStartsAtColumn52) {
  DrawStatusLine(true);
  EXPECT_EQ(TextAt(51, 25, 9), " (LOCAL) ");
}

// The start column is 40 less half the name's length, rounded down: 11 letters give 35, two give
// 39 and one gives 40. The blanks in the expected texts pin both ends.
TEST_F(StatusLineTest, DoorNameCentred) {
  DrawStatusLine(true);
  EXPECT_EQ(TextAt(34, 24, 13), " Tavrel Wall ");

  DoorInfo.doorName = "AB";
  DrawStatusLine(true);
  EXPECT_EQ(TextAt(38, 24, 4), " AB ");

  DoorInfo.doorName = "X";
  DrawStatusLine(true);
  EXPECT_EQ(TextAt(39, 24, 3), " X ");
}

TEST_F(StatusLineTest, LongNameRunsOnAndIsOverwritten) {
  std::string name;
  for (int i = 0; i < 50; ++i) name.push_back(static_cast<char>('a' + i % 26));
  DoorInfo.userName = ShortString(name);
  DrawStatusLine(true);
  // Name in 2-51 and its blank in 52; the door name over 35-45.
  EXPECT_EQ(TextAt(2, 24, 33), name.substr(0, 33));
  EXPECT_EQ(TextAt(35, 24, 11), "Tavrel Wall");
  // The name begins in column 2, so column 46 holds index 44: the letters under the door name are
  // lost and the rest reappear behind it.
  EXPECT_EQ(TextAt(46, 24, 6), name.substr(44, 6));
  EXPECT_EQ(CharAt(52, 24), ' ');
  EXPECT_EQ(TextAt(66, 24, 11), "Time On  : ");
}

TEST_F(StatusLineTest, NumbersRightAlignedInThreeColumns) {
  UseMinutes(5);
  DoorInfo.minutesAllowed = 60;
  DrawStatusLine(true);
  EXPECT_EQ(TextAt(66, 24, 15), "Time On  :   5 ");
  EXPECT_EQ(TextAt(66, 25, 15), "Time Left : 55 ");

  // 105 allowed less 5 used gives 100, which fills the field in columns 77 to 79 and leaves column
  // 80 blank.
  DoorInfo.minutesAllowed = 105;
  DrawStatusLine(true);
  EXPECT_EQ(TextAt(77, 25, 4), "100 ");
}

TEST_F(StatusLineTest, NegativeTimeLeftWrittenInFull) {
  UseMinutes(5);
  DoorInfo.minutesAllowed = 3;
  DrawStatusLine(true);
  EXPECT_EQ(TextAt(66, 25, 15), "Time Left : -2 ");

  // Time used is still taken off a negative allowance: -10 less 5 is -15, exactly the three
  // columns.
  DoorInfo.minutesAllowed = -10;
  DrawStatusLine(true);
  EXPECT_EQ(TextAt(77, 25, 4), "-15 ");
}

TEST_F(StatusLineTest, FourDigitTimeOnRunsIntoColumn80) {
  UseMinutes(1000);
  DoorInfo.minutesAllowed = 1010;
  DrawStatusLine(true);
  EXPECT_EQ(TextAt(66, 24, 15), "Time On  : 1000");
  EXPECT_EQ(TextAt(66, 25, 15), "Time Left : 10 ");
  // The last digit of 1000 lands in column 80 of row 24, so the cursor wraps to row 25. A scroll
  // there would have carried this text up a row.
  EXPECT_EQ(TextAt(2, 25, 18), "Security Level: 10") << "the wrap from column 80 scrolled nothing";
}

// A sysop's allowance of a day (1440 minutes, as WWIV writes it) reaches the
// status window's last cell; the window must not scroll at every refresh.
TEST_F(StatusLineTest, FourDigitTimeLeftFillsColumn80WithoutScrolling) {
  DoorInfo.minutesAllowed = 1440;
  // The two refreshes matter because they do not clear first: a scroll would lift row 25 onto row
  // 24 and the damage would stay visible.
  for (bool full : {true, false, false}) {
    DrawStatusLine(full);
    EXPECT_EQ(TextAt(66, 25, 15), "Time Left :1440");
    EXPECT_EQ(AttrAt(80, 25), kStatusAttr);
    EXPECT_EQ(TextAt(2, 24, 9), "Jane Doe ");
    EXPECT_EQ(TextAt(2, 25, 18), "Security Level: 10");
  }
  // A name long enough to reach the last cell is cut there, not scrolled.
  DoorInfo.userName = ShortString(std::string(200, 'n'));
  DrawStatusLine(true);
  EXPECT_EQ(CharAt(2, 24), 'n');
  EXPECT_EQ(TextAt(66, 24, 11), "Time On  : ");
}

TEST_F(StatusLineTest, SecurityLevelHasNoLeadingBlanks) {
  DoorInfo.securityLevel = 5;
  DrawStatusLine(true);
  EXPECT_EQ(TextAt(2, 25, 18), "Security Level: 5 ");

  DoorInfo.securityLevel = -3;
  DrawStatusLine(true);
  EXPECT_EQ(TextAt(2, 25, 19), "Security Level: -3 ");

  // The largest signed 16-bit value, five digits wide; the blank after it must still follow
  // directly.
  DoorInfo.securityLevel = 32767;
  DrawStatusLine(true);
  EXPECT_EQ(TextAt(2, 25, 22), "Security Level: 32767 ");
}

TEST_F(StatusLineTest, HelpMode) {
  statusState.statusHelp = true;
  // Comparing all 80 columns of both rows against this fill also proves that the gaps between the
  // help texts were blanked.
  FillScreen('x', 0x07);
  DrawStatusLine(true);
  EXPECT_EQ(TextAt(1, 24, 80),
            Row({{2, "[F6] Take 5 Minutes"}, {30, "[ALT]+[D] Drop To DOS"}, {65, "[F9] Quit Door"}}));
  EXPECT_EQ(TextAt(1, 25, 80), Row({{2, "[F7] Give 5 Minutes"}, {30, "[F10] Chat Mode"}}));
  EXPECT_EQ(AttrAt(2, 24), kStatusAttr);
  EXPECT_EQ(AttrAt(80, 25), kStatusAttr);
}

// Both switches use a full draw, since only that clears the rows; the help texts and the caller's
// texts sit at different columns and would otherwise mix.
TEST_F(StatusLineTest, SwitchingModesLeavesNothingOfTheOther) {
  DrawStatusLine(true);
  statusState.statusHelp = true;
  DrawStatusLine(true);
  EXPECT_EQ(TextAt(1, 25, 80), Row({{2, "[F7] Give 5 Minutes"}, {30, "[F10] Chat Mode"}}));
  statusState.statusHelp = false;
  DrawStatusLine(true);
  EXPECT_EQ(TextAt(1, 24, 80), Row({{2, "Jane Doe "}, {35, "Tavrel Wall"}, {66, "Time On  :   0"}}));
}

TEST_F(StatusLineTest, RefreshWritesOverWithoutClearing) {
  DoorInfo.userName = "Johnathan Q";
  DrawStatusLine(true);
  DoorInfo.userName = "Al";
  UseMinutes(7);
  DrawStatusLine(false);
  // "Al" and its trailing blank cover columns 2 to 4 only, so "nathan Q" survives from column 5. A
  // shorter name therefore needs a full draw to look right.
  EXPECT_EQ(TextAt(1, 24, 14), " Al nathan Q  ");
  EXPECT_EQ(TextAt(66, 24, 14), "Time On  :   7");
  EXPECT_EQ(TextAt(66, 25, 14), "Time Left : 53");
}

TEST_F(StatusLineTest, RefreshLeavesCellsItDoesNotWrite) {
  FillScreen('x', 0x07);
  DrawStatusLine(false);
  // No text reaches column 1 of row 24 or, with two-digit minutes left, column 80 of row 25, so a
  // refresh keeps the old character there.
  EXPECT_EQ(CharAt(1, 24), 'x');
  EXPECT_EQ(AttrAt(1, 24), 0x07);
  EXPECT_EQ(CharAt(80, 25), 'x');
  EXPECT_EQ(TextAt(2, 24, 9), "Jane Doe ");
  EXPECT_EQ(AttrAt(2, 24), kStatusAttr);
}

TEST_F(StatusLineTest, CursorAttributeShapeAndWindowAsBefore) {
  con_goto_xy(7, 9);
  con_set_text_attr(0x1E);
  DrawStatusLine(true);
  EXPECT_EQ(con_where_x(), 7);
  EXPECT_EQ(con_where_y(), 9);
  EXPECT_EQ(con_text_attr(), 0x1E);
  EXPECT_EQ(bios_get_cursor_shape(), kVisibleShape);

  // Writing a character shows that the restored position and attribute really take effect, beyond
  // what the getters report.
  con_write_char('Q');
  EXPECT_EQ(CharAt(7, 9), 'Q');
  EXPECT_EQ(AttrAt(7, 9), 0x1E);
  con_goto_xy(1, 23);
  EXPECT_EQ(con_where_y(), 23);
  // A move outside the window is ignored, so the cursor staying on row 23 shows that the draw did
  // not leave its own window behind.
  con_goto_xy(1, 24);
  EXPECT_EQ(con_where_y(), 23) << "the door window ends at row 23 again";
}

TEST_F(StatusLineTest, RefreshAlsoRestoresEverything) {
  DrawStatusLine(true);
  // The window's last cell is the position where a stray write would wrap and scroll the door's
  // text. Attribute 0x8C has the top bit set, so the whole byte has to come back.
  con_goto_xy(80, 23);
  con_set_text_attr(0x8C);
  DrawStatusLine(false);
  EXPECT_EQ(con_where_x(), 80);
  EXPECT_EQ(con_where_y(), 23);
  EXPECT_EQ(con_text_attr(), 0x8C);
  EXPECT_EQ(bios_get_cursor_shape(), kVisibleShape);
}

}  // namespace
