// The receive with a time-out counted in tick changes, and the probe that
// asks the caller's terminal for its cursor position, on the manual clock
// and a scripted line.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "doorkit/core/door_info.h"
#include "doorkit/kit_state.h"
#include "doorkit/serial/com.h"
#include "doorkit/supervision/ansi_probe.h"
#include "platform/clock.h"
#include "platform/console/console.h"
#include "platform/dos/halt.h"
#include "platform/line/line_script.h"
#include "platform/pc/machine.h"
#include "tests/support/door_kit_fixture.h"

namespace {

// The PC timer runs at 1193182 Hz divided by 65536, about 18.2 ticks a second, so one tick lasts
// about 0.055 s and 18 of them about 0.989 s, just short of a second.
constexpr double kTickSeconds = 65536.0 / 1193182.0;

// ESC [6n asks for the cursor position. The four triples of backspace, blank, backspace rub out
// the four characters that a terminal without ANSI may have shown instead: 4 + 4 * 3 = 16 bytes.
const std::string kProbe = "\x1b[6n\b \b\b \b\b \b\b \b";

class ProbeFixture : public ScriptedCallTest {
 protected:
  void SetUp() override {
    // The base set-up runs first, so that nothing in it can overrule the setting made after it.
    ScriptedCallTest::SetUp();
    DoorInfo.ansiEnabled = false;
  }

  // The wait took this many changes of the tick word. The word read first
  // may be a tick behind the clock, so the first change can come at once
  // and the second after part of a tick; every later one takes a whole tick.
  void ExpectTickChanges(int changes) {
    // For 18 changes the wait must lie above 16 ticks, about 0.879 s, and within 18 ticks and a
    // millisecond, about 0.990 s.
    EXPECT_GT(SecondsWaited(), (changes - 2) * kTickSeconds);
    EXPECT_LE(SecondsWaited(), changes * kTickSeconds + 0.001);
  }
};

// ---- ComReadTimed -------------------------------------------------------------

class ReadTimedTest : public ProbeFixture {};

TEST_F(ReadTimedTest, ReturnsAByteThatIsWaiting) {
  Remote(19200);
  CallerSends(0, "k");
  EXPECT_EQ(ComReadTimed(3), 'k');
  EXPECT_LT(SecondsWaited(), 0.1);
}

TEST_F(ReadTimedTest, ReturnsAByteThatArrivesDuringTheWait) {
  Remote(19200);
  CallerSends(1.5, "\xFE");
  // The result has to be wider than a byte: 0xFE must come back as 254, which leaves -1 free for
  // the time-out.
  EXPECT_EQ(ComReadTimed(3), 0xFE) << "every byte value is a byte, never the time-out";
  EXPECT_GE(SecondsWaited(), 1.5);
  EXPECT_LT(SecondsWaited(), 1.6);
}

struct TimeoutCase {
  const char* name;
  std::int16_t seconds;
};

class ReadTimedTimeoutTest : public ReadTimedTest, public ::testing::WithParamInterface<TimeoutCase> {};

TEST_P(ReadTimedTimeoutTest, GivesUpAfterEighteenTickChangesASecond) {
  Remote(19200);
  const TimeoutCase& c = GetParam();
  EXPECT_EQ(ComReadTimed(c.seconds), -1);
  // Three seconds mean 54 changes, over by about 2.97 s. Counting 18 and not 18.2 a second is why
  // the next check can demand less than the full time.
  ExpectTickChanges(18 * c.seconds);
  EXPECT_LT(SecondsWaited(), static_cast<double>(c.seconds));
}

INSTANTIATE_TEST_SUITE_P(ReadTimedWaits, ReadTimedTimeoutTest,
                         ::testing::Values(TimeoutCase{"one", 1}, TimeoutCase{"three", 3}, TimeoutCase{"six", 6}),
                         [](const ::testing::TestParamInfo<TimeoutCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(ReadTimedTest, NoSecondsGiveUpAtTheFirstTickChange) {
  Remote(19200);
  EXPECT_EQ(ComReadTimed(0), -1);
  // One tick is about 0.055 s, so this bound has room for a single change but not for a second
  // whole tick.
  EXPECT_LT(SecondsWaited(), 0.06);
}

TEST_F(ReadTimedTest, LostCarrierEndsTheProgramWithCodeZero) {
  Remote(19200);
  // The carrier goes one second into a six-second wait. Ending before 1.2 s shows that the wait
  // itself watches the carrier, and does not look at it only after the time-out.
  wire_.DropCarrierAt(At(1.0));
  auto end = RunToHalt([] { ComReadTimed(6); });
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->code, 0);
  EXPECT_FALSE(end->fatal_io);
  EXPECT_LT(SecondsWaited(), 1.2);
  EXPECT_EQ(Sent(), "") << "no message";
}

// ---- DetectAnsi ---------------------------------------------------------------

class AnsiProbeTest : public ProbeFixture {};

TEST_F(AnsiProbeTest, LocalCallIsAnsiAndWritesNothing) {
  con_goto_xy(7, 4);
  con_write(ShortString("ABCDEF"));
  // A copy is needed because video_memory gives a pointer to the live screen; comparing that with
  // itself would prove nothing.
  std::uint8_t before[kScreenBytes];
  std::memcpy(before, video_memory(0xB800), kScreenBytes);

  EXPECT_TRUE(DetectAnsi());
  EXPECT_EQ(std::memcmp(before, video_memory(0xB800), kScreenBytes), 0);
  EXPECT_EQ(con_where_x(), 13);
  EXPECT_EQ(con_where_y(), 4);
  EXPECT_EQ(DoorInfo.ansiEnabled, false) << "the probe decides chat's layout, nothing else";
}

TEST_F(AnsiProbeTest, SendsTheSixteenByteRequest) {
  Remote(19200);
  CallerSends(0.2, "\x1b[1;1R");
  EXPECT_TRUE(DetectAnsi());
  ASSERT_EQ(kProbe.size(), 16u);
  EXPECT_EQ(Sent(), kProbe);
}

TEST_F(AnsiProbeTest, ProbeRubsOutFourCharactersLocally) {
  Remote(19200);
  // Eight letters leave the cursor in column 9. Four rub-outs take away e to h and leave it in
  // column 5; the request itself does not show on this screen.
  con_goto_xy(1, 3);
  con_write(ShortString("abcdefgh"));
  EXPECT_FALSE(DetectAnsi());
  // Two rows of 160 bytes come before row 3, and the characters sit at the even offsets, each
  // followed by its attribute.
  const std::uint8_t* row3 = video_memory(0xB800) + 2 * 160;
  std::string text;
  for (int c = 0; c < 8; ++c) text += static_cast<char>(row3[c * 2]);
  EXPECT_EQ(text, "abcd    ");
  EXPECT_EQ(con_where_x(), 5);
}

struct RateCase {
  const char* name;
  std::int32_t rate;
  int seconds;  // the wait asked of ComReadTimed
};

class AnsiProbeTimeoutTest : public AnsiProbeTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(AnsiProbeTimeoutTest, NoAnswerIsNoAnsi) {
  const RateCase& c = GetParam();
  Remote(c.rate);
  EXPECT_FALSE(DetectAnsi());
  ExpectTickChanges(18 * c.seconds);
  EXPECT_EQ(Sent(), kProbe);
}

// 2399 and 2400 stand on either side of the border: below 2400 the probe waits six seconds, from
// 2400 on three.
INSTANTIATE_TEST_SUITE_P(AnsiProbeRates, AnsiProbeTimeoutTest,
                         ::testing::Values(RateCase{"r300", 300, 6}, RateCase{"r1200", 1200, 6},
                                           RateCase{"r2399", 2399, 6}, RateCase{"r2400", 2400, 3},
                                           RateCase{"r19200", 19200, 3}, RateCase{"r115200", 115200, 3}),
                         [](const ::testing::TestParamInfo<RateCase>& info) { return std::string(info.param.name); });

TEST_F(AnsiProbeTest, AnswerJustInsideTheSlowWaitCounts) {
  Remote(1200);
  // Six seconds are 108 tick changes, about 5.93 s, so an answer at 5.5 s still counts. The
  // three-second wait would have missed it.
  CallerSends(5.5, "\x1b[5;5R");
  EXPECT_TRUE(DetectAnsi());
}

TEST_F(AnsiProbeTest, AnswerAfterTheFastWaitIsTooLate) {
  Remote(2400);
  // The 54 changes of the fast wait are over by about 2.97 s, before this answer comes.
  CallerSends(3.2, "\x1b[5;5R");
  EXPECT_FALSE(DetectAnsi());
  EXPECT_LT(SecondsWaited(), 3.0);
}

TEST_F(AnsiProbeTest, CursorPositionReportIsAnsiAndSwallowed) {
  Remote(19200);
  CallerSends(0.5, "\x1b[12;40R");
  EXPECT_TRUE(DetectAnsi());
  EXPECT_FALSE(ComCharReady()) << "the rest of the answer is dropped";
  // The swallowing ends with a silence of about a second after the "R".
  EXPECT_GT(SecondsWaited(), 0.5 + 0.9);
  EXPECT_LT(SecondsWaited(), 0.5 + 1.1);
}

TEST_F(AnsiProbeTest, LetterBeforeTheAnswerIsNoAnsiAndIsLost) {
  Remote(19200);
  CallerSends(0.3, "q");
  CallerSends(0.6, "\x1b[12;40R");
  EXPECT_FALSE(DetectAnsi());
  EXPECT_LT(SecondsWaited(), 0.5) << "the letter decided at once";
  // DetectAnsi came back before 0.5 s and the answer is due at 0.6 s, so the clock must move on
  // before it can be found waiting.
  machine_delay_ms(1000);
  ASSERT_TRUE(ComCharReady());
  EXPECT_EQ(ComReadChar(), 0x1B) << "the letter is gone; the late answer is left as it came";
}

TEST_F(AnsiProbeTest, SteadyStreamKeepsTheSwallowingGoing) {
  Remote(19200);
  // The ESC alone settles the answer. The last z comes at 0.2 + 0.5 * 10 = 5.2 s, so the closing
  // silence starts there and the probe ends near 6.2 s.
  CallerSends(0.2, "\x1b");
  // A byte every half second for five seconds: never a second of silence.
  for (int i = 1; i <= 10; ++i) CallerSends(0.2 + 0.5 * i, "z");
  EXPECT_TRUE(DetectAnsi());
  EXPECT_FALSE(ComCharReady());
  EXPECT_GT(SecondsWaited(), 5.2 + 0.9);
  EXPECT_LT(SecondsWaited(), 5.2 + 1.1);
}

TEST_F(AnsiProbeTest, WaitingBytesAreThrownAwayBeforeTheRequest) {
  Remote(19200);
  CallerSends(0, "\x1b[old");
  machine_delay_ms(100);
  ASSERT_TRUE(ComCharReady());
  // Moves the start past the 100 ms already spent, so that the tick bounds below measure the probe
  // alone.
  start_ = clock_.NowMicros();
  EXPECT_FALSE(DetectAnsi()) << "an ESC typed before the request is not its answer";
  ExpectTickChanges(18 * 3);
}

TEST_F(AnsiProbeTest, CarrierLostWhileWaitingEndsTheProgram) {
  Remote(19200);
  wire_.DropCarrierAt(At(1.0));
  auto end = RunToHalt([] { DetectAnsi(); });
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->code, 0);
  EXPECT_EQ(Sent(), kProbe) << "nothing after the request";
}

TEST_F(AnsiProbeTest, CarrierLostWhileSwallowingEndsTheProgram) {
  Remote(19200);
  CallerSends(0.2, "\x1b[");
  // The ESC at 0.2 s has already decided for ANSI, and the carrier goes during the silence being
  // waited for. Ending before 0.6 s shows that the swallowing watches the carrier too.
  wire_.DropCarrierAt(At(0.5));
  auto end = RunToHalt([] { DetectAnsi(); });
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->code, 0);
  EXPECT_LT(SecondsWaited(), 0.6);
}

}  // namespace
