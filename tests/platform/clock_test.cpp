// The two clocks: the real one against the system, the manual one's jumps.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include "platform/clock.h"

namespace {

// Drives a simulated clock and the system one through the same calls: read the time, block until a
// deadline, read again. On the manual clock a block moves the time itself, so its results are
// exact, while the real clock can only be held between bounds. The signal test puts its own
// handlers in place and must give the old ones back. The last test swaps the process-wide clock
// that clock_get returns.
TEST(ManualClock, TimeOfDayCountsOnAndWrapsAtMidnight) {
  struct Case {
    int h, m, s, hs;
    std::int64_t advance_micros;
    int eh, em, es, ehs;
  };
  // The cases cover carries between fields: 10'000 microseconds are one hundredth, so 8:30:15.99
  // becomes 8:30:16.00, and 25 hours from midnight wrap once to 1:00.
  const Case cases[] = {
      {12, 0, 0, 0, 0, 12, 0, 0, 0},
      {23, 59, 59, 50, 1'000'000, 0, 0, 0, 50},
      {23, 59, 0, 0, 90'000'000, 0, 0, 30, 0},
      {8, 30, 15, 99, 10'000, 8, 30, 16, 0},
      {0, 0, 0, 0, 86'400'000'000LL + 3'600'000'000LL, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    ManualClock clock;
    clock.SetTimeOfDay(c.h, c.m, c.s, c.hs);
    clock.Advance(c.advance_micros);
    TimeOfDay t = clock.TimeOfDayNow();
    SCOPED_TRACE(testing::Message() << c.h << ":" << c.m << ":" << c.s << "." << c.hs << " + " << c.advance_micros);
    EXPECT_EQ(t.hour, c.eh);
    EXPECT_EQ(t.minute, c.em);
    EXPECT_EQ(t.second, c.es);
    EXPECT_EQ(t.hundredths, c.ehs);
  }
}

TEST(ManualClock, BlockJumpsToTheDeadline) {
  ManualClock clock;
  std::int64_t t0 = clock.NowMicros();
  EXPECT_EQ(clock.Block(t0 + 5000, nullptr, 0), 0);
  EXPECT_EQ(clock.NowMicros(), t0 + 5000);
  clock.Block(t0, nullptr, 0);
  EXPECT_EQ(clock.NowMicros(), t0 + 5000) << "a deadline in the past never moves time back";
  // The block with the past deadline counts too, though it moved no time.
  EXPECT_EQ(clock.blocks(), 2);
}

TEST(ManualClock, WakeUpsStopBlocksInOrder) {
  ManualClock clock;
  std::int64_t t0 = clock.NowMicros();
  // Registered out of order on purpose: the blocks below must stop at 100, 200 and 300, the order
  // of time and not of the calls.
  clock.WakeAt(t0 + 300);
  clock.WakeAt(t0 + 100);
  clock.WakeAt(t0 + 200);
  clock.Block(t0 + 1000, nullptr, 0);
  EXPECT_EQ(clock.NowMicros(), t0 + 100);
  clock.Block(t0 + 1000, nullptr, 0);
  EXPECT_EQ(clock.NowMicros(), t0 + 200);
  clock.Block(t0 + 1000, nullptr, 0);
  EXPECT_EQ(clock.NowMicros(), t0 + 300);
  clock.Block(t0 + 1000, nullptr, 0);
  EXPECT_EQ(clock.NowMicros(), t0 + 1000) << "every wake-up is used up";
}

TEST(ManualClock, WakeUpPassedByAdvanceIsUsedUp) {
  ManualClock clock;
  std::int64_t t0 = clock.NowMicros();
  clock.WakeAt(t0 + 100);
  // Advance runs past the wake-up at 100 without a block, so the next block must go through to its
  // own deadline, not stop for a moment already gone.
  clock.Advance(500);
  clock.Block(t0 + 2000, nullptr, 0);
  EXPECT_EQ(clock.NowMicros(), t0 + 2000);
}

TEST(RealClock, MonotonicAndBlocksUntilTheDeadline) {
  RealClock clock;
  std::int64_t t0 = clock.NowMicros();
  EXPECT_EQ(clock.Block(t0 + 2000, nullptr, 0), 0);
  std::int64_t t1 = clock.NowMicros();
  EXPECT_GE(t1 - t0, 2000);
  // The upper bound is loose because a busy system may resume the process well after the 2 ms have
  // passed.
  EXPECT_LT(t1 - t0, 500'000);
}

TEST(RealClock, ReadyDescriptorEndsTheWaitAtOnce) {
  RealClock clock;
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  // The byte is in the pipe before the wait begins, so the descriptor is readable from the start
  // and the five-second deadline should never be reached.
  ASSERT_EQ(write(p[1], "x", 1), 1);
  pollfd fd{p[0], POLLIN, 0};
  std::int64_t t0 = clock.NowMicros();
  EXPECT_EQ(clock.Block(t0 + 5'000'000, &fd, 1), 1);
  EXPECT_NE(fd.revents & POLLIN, 0);
  EXPECT_LT(clock.NowMicros() - t0, 1'000'000);
  close(p[0]);
  close(p[1]);
}

// A handler as the machine's: it wakes the clock's wait.
void WakeTheClock(int) { clock_wake_from_signal(); }

// A signal taken before the wait began (after the program last looked at
// its flags) and one that arrives during it: neither is slept through, and
// the wait after them sleeps again.
TEST(RealClock, ASignalEndsTheWaitBeforeOrDuringIt) {
  struct sigaction wake {};
  wake.sa_handler = WakeTheClock;
  sigemptyset(&wake.sa_mask);
  // Signal handlers belong to the whole process, so the previous ones are kept here and put back
  // at the end for the tests that follow.
  struct sigaction old_usr1, old_alarm;
  sigaction(SIGUSR1, &wake, &old_usr1);
  sigaction(SIGALRM, &wake, &old_alarm);
  RealClock clock;

  // raise returns only after the handler has run, so this signal is over before Block is entered.
  // A wait that noticed only interruptions during its sleep would last the full five seconds.
  raise(SIGUSR1);
  std::int64_t t0 = clock.NowMicros();
  EXPECT_EQ(clock.Block(t0 + 5'000'000, nullptr, 0), 0);
  EXPECT_LT(clock.NowMicros() - t0, 1'000'000) << "a signal before the wait";

  itimerval soon{};
  // The repeat interval stays zero, so the alarm fires once and can't disturb the third wait.
  soon.it_value.tv_usec = 50'000;
  setitimer(ITIMER_REAL, &soon, nullptr);
  t0 = clock.NowMicros();
  EXPECT_EQ(clock.Block(t0 + 5'000'000, nullptr, 0), 0);
  std::int64_t waited = clock.NowMicros() - t0;
  // The bound is below 50 ms because the timer starts before t0 is read, which makes the measured
  // wait a little shorter.
  EXPECT_GE(waited, 40'000) << "the wait sleeps until the signal";
  EXPECT_LT(waited, 1'000'000) << "a signal during the wait";

  t0 = clock.NowMicros();
  clock.Block(t0 + 100'000, nullptr, 0);
  EXPECT_GE(clock.NowMicros() - t0, 100'000) << "a signal wakes one wait only";

  sigaction(SIGUSR1, &old_usr1, nullptr);
  sigaction(SIGALRM, &old_alarm, nullptr);
}

TEST(RealClock, TimeOfDayIsLocalTime) {
  RealClock clock;
  TimeOfDay t = clock.TimeOfDayNow();
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  EXPECT_LT(t.hour, 24);
  EXPECT_LT(t.minute, 60);
  EXPECT_LT(t.second, 60);
  EXPECT_LT(t.hundredths, 100);
  // Within a minute of the C library's answer (a test that runs across a
  // full hour boundary still agrees on the day's minute count).
  int ours = t.hour * 60 + t.minute;
  int theirs = local.tm_hour * 60 + local.tm_min;
  // The remainder handles midnight: 23:59 against 00:00 differs by 1439 minutes, and 1439 % 1439
  // is 0, while a normal one-minute difference stays 1.
  EXPECT_LE(std::abs(ours - theirs) % (24 * 60 - 1), 1);
}

TEST(Clocks, OnlyTheRealOneWatchesDescriptors) {
  RealClock real;
  ManualClock manual;
  EXPECT_TRUE(real.WatchesDescriptors());
  EXPECT_FALSE(manual.WatchesDescriptors()) << "its time-out says nothing about the descriptors";
}

TEST(ClockInstall, NullPutsTheRealClockBack) {
  ManualClock manual;
  clock_install(&manual);
  EXPECT_EQ(&clock_get(), &manual);
  // The installed clock is held by address, so it must be replaced before the local manual clock
  // goes out of scope.
  clock_install(nullptr);
  EXPECT_NE(&clock_get(), &manual);
  EXPECT_NE(dynamic_cast<RealClock*>(&clock_get()), nullptr);
}

}  // namespace
