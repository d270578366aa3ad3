// The sysop's function keys: what each one changes, what the status line
// shows afterwards, and the key that ends the door.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "doorkit/core/door_info.h"
#include "doorkit/kit_state.h"
#include "doorkit/output/video.h"
#include "doorkit/supervision/chat.h"
#include "doorkit/supervision/status_line.h"
#include "doorkit/supervision/sysop_keys.h"
#include "platform/clock.h"
#include "platform/console/console.h"
#include "platform/dos/halt.h"
#include "platform/pc/machine.h"
#include "tests/support/door_kit_fixture.h"
#include "tests/support/screen_memory.h"

namespace {

// Queues keystrokes, lets SysopKey() take them one call at a time, then checks its result, the
// minutes allowed, status rows 24 and 25 and the keys left over. The kit's state is in shared
// globals such as DoorInfo and statusState, so each test starts from a reset and a freshly drawn
// caller line. Extended() builds the two-byte form of a function key, a zero byte and then the
// scan code; the explicit length keeps the zero, which would otherwise end the string at once.
std::string Extended(std::uint8_t scan) { return std::string("\0", 1) + static_cast<char>(scan); }

class SysopKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The names and the security level go in before DrawStatusLine, which has to find them. No
    // test sets the allowance, so the 60 minutes they count from are those left by this set-up.
    ResetDoorKit(clock_);
    DoorInfo.userName = "Ada Lovelace";
    DoorInfo.doorName = "Tavrel Wall";
    DoorInfo.securityLevel = 20;
    OpenDoorWindow();
    DrawStatusLine(true);
  }
  void TearDown() override { ReleaseDoorKit(); }

  ManualClock clock_;
};

TEST_F(SysopKeyTest, OrdinaryKeyReturnedUnchanged) {
  Keys("a");
  EXPECT_EQ(SysopKey(), 'a');
  EXPECT_EQ(DoorInfo.minutesAllowed, 60);
  EXPECT_FALSE(kbd_key_pressed());
}

TEST_F(SysopKeyTest, F6TakesFiveMinutesAndRefreshes) {
  Keys(Extended(0x40));
  EXPECT_EQ(SysopKey(), 0);
  EXPECT_EQ(DoorInfo.minutesAllowed, 55);
  EXPECT_EQ(TextAt(66, 25, 14), "Time Left : 55");
  // Columns 66 to 77 hold the label with its trailing blank, 78 and 79 the digits. 0x70 is black
  // on light grey.
  EXPECT_EQ(AttrAt(77, 25), 0x70);
}

TEST_F(SysopKeyTest, F7GivesFiveMinutesAndRefreshes) {
  Keys(Extended(0x41));
  EXPECT_EQ(SysopKey(), 0);
  EXPECT_EQ(DoorInfo.minutesAllowed, 65);
  EXPECT_EQ(TextAt(66, 25, 14), "Time Left : 65");
}

TEST_F(SysopKeyTest, F6BelowZeroShowsTheNegativeTimeLeft) {
  // Thirteen presses take 65 minutes from 60: the twelfth reaches 0 and the next gives -5, so the
  // allowance has no floor at zero.
  for (int i = 0; i < 13; ++i) {
    Keys(Extended(0x40));
    EXPECT_EQ(SysopKey(), 0);
  }
  EXPECT_EQ(DoorInfo.minutesAllowed, -5);
  EXPECT_EQ(TextAt(66, 25, 14), "Time Left : -5");
}

TEST_F(SysopKeyTest, F9EndsTheDoor) {
  Keys(Extended(0x43));
  std::optional<HaltException> end;
  try {
    SysopKey();
  } catch (const HaltException& e) {
    end = e;
  }
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->code, 0);
  EXPECT_FALSE(end->fatal_io);
}

TEST_F(SysopKeyTest, HomeShowsTheKeyHelp) {
  Keys(Extended(0x47));
  EXPECT_EQ(SysopKey(), 0);
  EXPECT_TRUE(statusState.statusHelp);
  // String offsets count from 0 and screen columns from 1, so offset 29 is column 30. Each
  // replacement is as long as the blanks it covers, which keeps the row at 80.
  std::string row24(80, ' ');
  row24.replace(1, 19, "[F6] Take 5 Minutes");
  row24.replace(29, 21, "[ALT]+[D] Drop To DOS");
  row24.replace(64, 14, "[F9] Quit Door");
  EXPECT_EQ(TextAt(1, 24, 80), row24);
  EXPECT_EQ(TextAt(2, 25, 19), "[F7] Give 5 Minutes");
  EXPECT_EQ(TextAt(30, 25, 15), "[F10] Chat Mode");
  // A full repaint: nothing of the caller line is left.
  EXPECT_EQ(TextAt(66, 25, 14), std::string(14, ' '));
  EXPECT_EQ(AttrAt(80, 25), 0x70);
}

TEST_F(SysopKeyTest, HomeTwiceBringsTheCallerLineBack) {
  Keys(Extended(0x47) + Extended(0x47));
  EXPECT_EQ(SysopKey(), 0);
  EXPECT_EQ(SysopKey(), 0);
  EXPECT_FALSE(statusState.statusHelp);
  // The thirteenth character counts: column 14 held the M of "Minutes" in the help, so a blank
  // there shows the old text was erased.
  EXPECT_EQ(TextAt(2, 24, 13), "Ada Lovelace ");
  EXPECT_EQ(TextAt(30, 24, 10), "     Tavre") << "no help text under the door name";
  EXPECT_EQ(TextAt(66, 24, 14), "Time On  :   0");
  EXPECT_EQ(TextAt(2, 25, 18), "Security Level: 20");
  EXPECT_EQ(TextAt(30, 25, 20), "   [HOME] For Help  ");
}

TEST_F(SysopKeyTest, F10OpensChatUntilEsc) {
  // Chat runs inside SysopKey(), so the ESC that ends it has to be queued before the call.
  Keys(Extended(0x44) + "\x1b");
  EXPECT_EQ(SysopKey(), 0);
  EXPECT_FALSE(chatState.chatActive);
  EXPECT_FALSE(kbd_key_pressed()) << "chat took the ESC that ends it";
}

TEST_F(SysopKeyTest, F10DuringChatDoesNothing) {
  chatState.chatActive = true;
  Keys(Extended(0x44) + "\x1b");
  EXPECT_EQ(SysopKey(), 0);
  EXPECT_TRUE(chatState.chatActive);
  // Chat would have taken the ESC that ends it.
  EXPECT_TRUE(kbd_key_pressed());
  EXPECT_EQ(kbd_read_key(), 0x1b);
}

TEST_F(SysopKeyTest, StatusLineKeepsTheDoorCursorAndColour) {
  con_goto_xy(12, 7);
  con_set_text_attr(0x1E);
  // Both keys write to the status line, so both must put back the cursor and colour set above.
  Keys(Extended(0x41) + Extended(0x47));
  SysopKey();
  SysopKey();
  EXPECT_EQ(con_where_x(), 12);
  EXPECT_EQ(con_where_y(), 7);
  EXPECT_EQ(con_text_attr(), 0x1E);
}

struct IgnoredKeyCase {
  const char* name;
  std::uint8_t scan;
};

class SysopKeyIgnoredTable : public SysopKeyTest, public ::testing::WithParamInterface<IgnoredKeyCase> {};

TEST_P(SysopKeyIgnoredTable, NothingChanges) {
  std::uint8_t before[kScreenBytes];
  std::memcpy(before, video_memory(0xB800), kScreenBytes);
  // The n is a marker: a scan code left behind would be read in its place, and a read too many
  // would have taken it.
  Keys(Extended(GetParam().scan) + "n");
  EXPECT_EQ(SysopKey(), 0);
  EXPECT_EQ(DoorInfo.minutesAllowed, 60);
  EXPECT_FALSE(statusState.statusHelp);
  EXPECT_EQ(std::memcmp(before, video_memory(0xB800), kScreenBytes), 0) << "the screen is untouched";
  // Exactly the two bytes of the key were read.
  EXPECT_EQ(kbd_read_key(), 'n');
}

INSTANTIATE_TEST_SUITE_P(SysopKeyIgnored, SysopKeyIgnoredTable,
                         ::testing::Values(IgnoredKeyCase{"F1", 0x3B}, IgnoredKeyCase{"F5", 0x3F},
                                           IgnoredKeyCase{"F8", 0x42}, IgnoredKeyCase{"Up", 0x48},
                                           IgnoredKeyCase{"End", 0x4F}, IgnoredKeyCase{"AltX", 0x2D},
                                           IgnoredKeyCase{"Scan00", 0x00}),
                         [](const ::testing::TestParamInfo<IgnoredKeyCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
