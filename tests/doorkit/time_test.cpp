// Minutes used and left on the manual clock.
#include <gtest/gtest.h>

#include "doorkit/core/door_info.h"
#include "doorkit/kit_state.h"
#include "doorkit/supervision/time.h"
#include "platform/clock.h"
#include "platform/dos/dos.h"
#include "platform/pc/machine.h"

namespace {

// Sets a hand-driven clock, records a start time and checks the minutes worked out from the two.
// MinutesUsed() compares the clock with timeState.doorStartTime, and MinutesLeft() takes the
// result from DoorInfo.minutesAllowed, so StartAt() has to run before the clock is advanced. Only
// the time of day counts, which the midnight and full-day cases pin down; the helper tests repeat
// that arithmetic on plain numbers.
class TimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_reset();
    clock_install(&clock_);
    DoorInfo = {};
    timeState = {};
  }
  // The installed pointer leads to a member of this fixture, so it is cleared before the clock is
  // destroyed.
  void TearDown() override { clock_install(nullptr); }

  void StartAt(int hour, int minute, int second, int hundredths = 0) {
    clock_.SetTimeOfDay(hour, minute, second, hundredths);
    timeState.doorStartTime = dos_get_time();
  }

  ManualClock clock_;
};

TEST_F(TimeTest, StartTimeComesFromTheClock) {
  StartAt(13, 14, 15, 16);
  EXPECT_EQ(timeState.doorStartTime.hour, 13);
  EXPECT_EQ(timeState.doorStartTime.minute, 14);
  EXPECT_EQ(timeState.doorStartTime.second, 15);
  EXPECT_EQ(MinutesUsed(), 0);
}

TEST_F(TimeTest, FiftyNineSecondsIsNoMinute) {
  StartAt(12, 0, 0);
  clock_.AdvanceSeconds(59);
  EXPECT_EQ(MinutesUsed(), 0);
  clock_.AdvanceSeconds(1);
  EXPECT_EQ(MinutesUsed(), 1);
}

TEST_F(TimeTest, HundredthsPlayNoPart) {
  StartAt(12, 0, 0, 50);
  clock_.AdvanceSeconds(59.3);  // 12:00:59.80
  EXPECT_EQ(MinutesUsed(), 0);
  clock_.AdvanceSeconds(0.3);  // 12:01:00.10
  EXPECT_EQ(MinutesUsed(), 1) << "59.6 s have passed, but the whole seconds read 60";
}

TEST_F(TimeTest, AcrossMidnight) {
  StartAt(23, 59, 30);
  // The start is second 86370 of the day and the end second 40; 40 - 86370 + 86400 gives 70
  // seconds, one whole minute.
  clock_.AdvanceSeconds(70);  // 00:00:40
  EXPECT_EQ(dos_get_time().hour, 0);
  EXPECT_EQ(MinutesUsed(), 1);
}

TEST_F(TimeTest, MoreThanADayStartsAgain) {
  StartAt(10, 0, 0);
  clock_.AdvanceSeconds(24 * 3600 + 5 * 60 + 10);
  EXPECT_EQ(MinutesUsed(), 5);
}

TEST_F(TimeTest, LongestCountIsADayLessASecond) {
  StartAt(10, 0, 0);
  clock_.AdvanceSeconds(24 * 3600 - 1);
  EXPECT_EQ(MinutesUsed(), 1439);
}

TEST_F(TimeTest, MinutesLeftGoesNegative) {
  DoorInfo.minutesAllowed = 60;
  StartAt(8, 0, 0);
  clock_.AdvanceSeconds(61 * 60);
  EXPECT_EQ(MinutesLeft(), -1);
}

TEST_F(TimeTest, MinutesLeftFollowsTheAllowance) {
  DoorInfo.minutesAllowed = 45;
  StartAt(8, 0, 0);
  // Ten and a half minutes count as 10, so 45 leaves 35. The later changes of allowance take
  // effect with the clock standing still.
  clock_.AdvanceSeconds(10 * 60 + 30);
  EXPECT_EQ(MinutesLeft(), 35);
  DoorInfo.minutesAllowed = 5;  // taken away by the sysop
  EXPECT_EQ(MinutesLeft(), -5);
  DoorInfo.minutesAllowed = 0;
  EXPECT_EQ(MinutesLeft(), -10);
}

TEST(TimeHelpers, SecondsOfDay) {
  EXPECT_EQ(SecondsOfDay(TimeOfDay{0, 0, 0, 0}), 0);
  EXPECT_EQ(SecondsOfDay(TimeOfDay{23, 59, 59, 99}), 86399);
  EXPECT_EQ(SecondsOfDay(TimeOfDay{1, 2, 3, 50}), 3723);
}

TEST(TimeHelpers, ElapsedSeconds) {
  EXPECT_EQ(ElapsedSeconds(100, 100), 0);
  EXPECT_EQ(ElapsedSeconds(100, 160), 60);
  EXPECT_EQ(ElapsedSeconds(86370, 40), 70);
  // An end before the start is taken as the next day: 0 - 1 + 86400. Equal times give 0, not a
  // whole day.
  EXPECT_EQ(ElapsedSeconds(1, 0), 86399);
}

}  // namespace
