// The output primitives, on the local side: what reaches video memory, the
// cursor and the attribute. The caller's side is checked with the driver.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "doorkit/core/door_info.h"
#include "doorkit/kit_state.h"
#include "doorkit/output/output.h"
#include "doorkit/output/video.h"
#include "doorkit/supervision/time.h"
#include "platform/clock.h"
#include "platform/console/console.h"
#include "platform/pc/machine.h"
#include "tests/support/door_kit_fixture.h"
#include "tests/support/screen_memory.h"

namespace {

// Fixture for the local side, where tests call an output operation and read video memory, the
// cursor and the attribute back. Rows 1 to 23 are the door's window and rows 24 and 25 hold the
// status lines. The clock stands at the door's start time, so the time on shows as 0.
class OutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This comes first because the settings below are laid over the state it resets.
    ResetDoorKit(clock_);
    clock_.SetTimeOfDay(9, 0, 0);
    timeState.doorStartTime = TimeOfDay{9, 0, 0, 0};
    // As start-up leaves it: the door window above the status rows.
    con_window(1, 1, 80, 23);
    con_set_text_attr(0x07);
    DoorInfo.userName = "Jane Doe";
    DoorInfo.doorName = "Tavrel Wall";
  }
  void TearDown() override { ReleaseDoorKit(); }

  ManualClock clock_;
};

TEST_F(OutputTest, DoorWriteShowsTextLocally) {
  DoorWrite("hello");
  EXPECT_EQ(TextAt(1, 1, 6), "hello ");
  EXPECT_EQ(con_where_x(), 6);
}

TEST_F(OutputTest, DoorWriteInterpretsSequencesEvenWithoutAnsi) {
  DoorInfo.ansiEnabled = false;
  // The sequence gives row 3 and then column 4, while CharAt and AttrAt take the column first.
  // 1;31 on a black background is 8 + 4, or 0x0C.
  DoorWrite("\x1B[3;4H\x1B[1;31mx");
  EXPECT_EQ(CharAt(4, 3), 'x');
  EXPECT_EQ(AttrAt(4, 3), 0x0C);
}

TEST_F(OutputTest, DoorWriteOfNothingChangesNothing) {
  DoorWrite("");
  EXPECT_EQ(con_where_x(), 1);
  EXPECT_EQ(CharAt(1, 1), ' ');
}

TEST_F(OutputTest, SetColorSetsTheAttribute) {
  // The attribute is background * 16 + foreground, here 1 * 16 + 14 = 0x1E. In the next call
  // background 8 leaves only the blink bit, 0x80, over foreground 12, so the result is 0x8C.
  DoorSetColor(14, 1);
  EXPECT_EQ(con_text_attr(), 0x1E);
  DoorSetColor(12, 8);
  EXPECT_EQ(con_text_attr(), 0x8C) << "a background of 8-15 sets blink";
  DoorSetColor(7 | 128, 0);
  EXPECT_EQ(con_text_attr(), 0x87) << "so does a foreground carrying 128";
}

TEST_F(OutputTest, SetColorDoesNothingWithoutAnsi) {
  DoorInfo.ansiEnabled = false;
  con_set_text_attr(0x1E);
  DoorSetColor(12, 8);
  EXPECT_EQ(con_text_attr(), 0x1E);
  // A cursor still in column 1 shows that the sequence was not written out as text either.
  EXPECT_EQ(con_where_x(), 1);
}

TEST_F(OutputTest, LocalSetColorIgnoresAnsiSetting) {
  DoorInfo.ansiEnabled = false;
  LocalSetColor(10, 4);
  EXPECT_EQ(con_text_attr(), 0x4A);
}

TEST_F(OutputTest, GotoXYMovesRowSecond) {
  DoorGotoXY(5, 10);
  EXPECT_EQ(con_where_x(), 5);
  EXPECT_EQ(con_where_y(), 10);
  EXPECT_EQ(CharAt(1, 1), ' ') << "the sequence itself shows nothing";
}

TEST_F(OutputTest, GotoXYDoesNothingWithoutAnsi) {
  DoorInfo.ansiEnabled = false;
  DoorGotoXY(5, 10);
  EXPECT_EQ(con_where_x(), 1);
  EXPECT_EQ(con_where_y(), 1);
}

TEST_F(OutputTest, GotoXYOutsideTheWindowLeavesTheCursor) {
  DoorGotoXY(5, 10);
  // Row 24 lies below the 23-row window. The whole move is dropped, including the column, which
  // would have been valid by itself.
  DoorGotoXY(1, 24);
  EXPECT_EQ(con_where_y(), 10);
  EXPECT_EQ(con_where_x(), 5);
}

// The "-" of a negative number is a final: "3;-" moves nowhere and the
// rest of the sequence shows as text.
TEST_F(OutputTest, GotoXYNegativeColumnBreaksTheSequence) {
  DoorGotoXY(5, 10);
  // This produces ESC[3;-1H. The sequence ends at the "-", so "1H" is printed at columns 5 and 6
  // of row 10 and the cursor stops in column 7.
  DoorGotoXY(-1, 3);
  EXPECT_EQ(TextAt(5, 10, 3), "1H ");
  EXPECT_EQ(con_where_x(), 7);
  EXPECT_EQ(con_where_y(), 10);
}

TEST_F(OutputTest, ClearScreenClearsTheWindowAndRepaintsStatus) {
  // The fill covers the status rows too, which makes it possible to tell a cleared cell from one
  // that was left or painted over.
  FillScreen('x', 0x1E);
  con_goto_xy(10, 10);
  DoorClearScreen();
  for (int row = 1; row <= 23; ++row) EXPECT_EQ(TextAt(1, row, 80), std::string(80, ' ')) << "row " << row;
  EXPECT_EQ(con_where_x(), 1);
  EXPECT_EQ(con_where_y(), 1);
  EXPECT_EQ(con_text_attr(), 0x07);
  // The status rows are painted over as they stand, not cleared.
  EXPECT_EQ(CharAt(1, 24), 'x');
  EXPECT_EQ(AttrAt(1, 24), 0x1E);
  EXPECT_EQ(TextAt(2, 24, 9), "Jane Doe ");
  EXPECT_EQ(TextAt(33, 25, 15), "[HOME] For Help");
}

TEST_F(OutputTest, ClearScreenWithoutAnsiUsesFormFeed) {
  DoorInfo.ansiEnabled = false;
  FillScreen('x', 0x07);
  con_goto_xy(10, 10);
  DoorClearScreen();
  EXPECT_EQ(TextAt(1, 1, 80), std::string(80, ' '));
  EXPECT_EQ(TextAt(1, 23, 80), std::string(80, ' '));
  EXPECT_EQ(con_where_x(), 1);
  EXPECT_EQ(con_where_y(), 1);
  EXPECT_EQ(TextAt(66, 24, 14), "Time On  :   0");
}

TEST_F(OutputTest, CurrentColourWithBlink) {
  // The low four bits of 0x9E are foreground 14. The high four are 9, so the blink bit counts as 8
  // in the background, the form DoorSetColor accepts.
  con_set_text_attr(0x9E);
  EXPECT_EQ(CurrentForeground(), 14);
  EXPECT_EQ(CurrentBackground(), 9);
}

TEST_F(OutputTest, CurrentColourRoundTripsEveryAttribute) {
  for (int a = 0; a < 256; ++a) {
    con_set_text_attr(static_cast<std::uint8_t>(a));
    std::int16_t fore = CurrentForeground();
    std::int16_t back = CurrentBackground();
    // Moves to a different colour first, since otherwise a DoorSetColor that did nothing would
    // pass. The inverted low bits can't equal the old foreground: for 0x1E the step sets
    // foreground 1.
    DoorSetColor(static_cast<std::int16_t>(~a & 0x0F), 0);
    DoorSetColor(fore, back);
    EXPECT_EQ(con_text_attr(), a);
  }
}

TEST_F(OutputTest, WriteLnEndsTheLineAndRestoresTheColour) {
  DoorSetColor(14, 1);
  DoorWriteLn("hi");
  EXPECT_EQ(TextAt(1, 1, 3), "hi ");
  EXPECT_EQ(AttrAt(1, 1), 0x1E);
  EXPECT_EQ(con_where_x(), 1);
  EXPECT_EQ(con_where_y(), 2);
  EXPECT_EQ(con_text_attr(), 0x1E);
  // The restored colour must also reach the next text written, not just the attribute read back.
  DoorWrite("x");
  EXPECT_EQ(AttrAt(1, 2), 0x1E);
}

TEST_F(OutputTest, WriteLnRestoresBlink) {
  // The line end itself goes out in grey, so blink has to be put back from the saved background of
  // 8.
  DoorSetColor(12, 8);
  DoorWriteLn("");
  EXPECT_EQ(con_text_attr(), 0x8C);
  EXPECT_EQ(con_where_y(), 2);
}

TEST_F(OutputTest, WriteLnWithoutAnsiKeepsTheColour) {
  DoorInfo.ansiEnabled = false;
  // Set on the console because DoorSetColor does nothing without ANSI. For the same reason the
  // line end must not disturb this colour, as it could not be restored that way.
  con_set_text_attr(0x1E);
  DoorWriteLn("ab");
  DoorWriteLn("cd");
  EXPECT_EQ(TextAt(1, 1, 2), "ab");
  EXPECT_EQ(TextAt(1, 2, 2), "cd");
  EXPECT_EQ(con_where_y(), 3);
  EXPECT_EQ(con_text_attr(), 0x1E);
}

TEST_F(OutputTest, WriteLnAtTheBottomScrollsTheWindowOnly) {
  FillScreen('s', 0x70);
  DoorClearScreen();
  DoorGotoXY(1, 23);
  // The line end on row 23 scrolls the window, so "last" moves up to row 22 and the cursor stays
  // on row 23. Had the whole screen scrolled, the "Time On" text would have left row 24.
  DoorWriteLn("last");
  EXPECT_EQ(TextAt(1, 22, 4), "last");
  EXPECT_EQ(con_where_y(), 23);
  EXPECT_EQ(TextAt(66, 24, 11), "Time On  : ");
  // The status repaint leaves column 1 alone, so the fill character from before the clear is still
  // there.
  EXPECT_EQ(CharAt(1, 25), 's');
}

}  // namespace
