// Delivery, pacing, transmit buffering, idle waiting and the tick word.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dos/halt.h"
#include "tests/platform/pc/machine_fixture.h"

namespace {

// ---- Synchronous delivery ----------------------------------------------------

TEST_F(MachineTest, DeliversOnlyWhenEveryGateIsOpen) {
  struct Case {
    const char* name;
    bool ier, out2, unmasked, interrupts_on;
  };
  // The first row opens all four gates and each other row shuts exactly one, so a failure names
  // the gate that did not hold.
  const Case cases[] = {
      {"all open", true, true, true, true},        {"IER bit 0 clear", false, true, true, true},
      {"OUT2 off", true, false, true, true},       {"IRQ masked", true, true, false, true},
      {"interrupts off", true, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    machine_reset();
    g_handler = {};
    ScriptedLine wire;
    machine_attach_line(1, &wire);
    ivt_set(kIrq4Vector, receive_handler);
    // FIFO on with a trigger level of one byte, so the single byte pushed below is enough to raise
    // the interrupt.
    outb(kCom1 + kUartFcr, 0x01);
    outb(kCom1 + kUartMcr, c.out2 ? (kMcrDtr | kMcrRts | kMcrOut2) : (kMcrDtr | kMcrRts));
    outb(kCom1 + kUartIer, c.ier ? kIerReceivedData : 0);
    if (c.unmasked) outb(kPicMasterData, static_cast<std::uint8_t>(inb(kPicMasterData) & ~kIrq4Bit));
    if (!c.interrupts_on) cpu_disable_interrupts();
    wire.Push("k");
    machine_service();
    bool all = c.ier && c.out2 && c.unmasked && c.interrupts_on;
    EXPECT_EQ(g_handler.calls, all ? 1 : 0);
    EXPECT_EQ(g_handler.bytes, all ? "k" : "");
    // In the last row the byte is still pending and enabling interrupts can deliver it at once, so
    // the expectations have to come before this. It also leaves the flag on for the next row.
    cpu_enable_interrupts();
  }
}

TEST_F(MachineTest, HandlerRunsWithInterruptsOffAndFlagComesBack) {
  // Static because ivt_set takes a plain function, so the lambda cannot capture. It starts out
  // true, so the EXPECT_FALSE below fails if the handler never stored the flag.
  static bool flag_in_handler = true;
  // A divisor of 0 turns pacing off, so the byte arrives in the same service call without the
  // clock moving.
  OpenCom1(0, 0x01);
  ivt_set(kIrq4Vector, [] {
    flag_in_handler = cpu_interrupts_enabled();
    receive_handler();
  });
  line.Push("q");
  machine_service();
  EXPECT_EQ(g_handler.calls, 1);
  EXPECT_FALSE(flag_in_handler);
  EXPECT_TRUE(cpu_interrupts_enabled());
}

TEST_F(MachineTest, EnablingInterruptsDeliversPendingAtOnce) {
  OpenCom1(0, 0x01);
  cpu_disable_interrupts();
  line.Push("p");
  machine_service();
  // The service has already taken the byte from the wire, but with the flag off the interrupt
  // stays pending. No further service call is needed below: enabling interrupts does the delivery
  // itself.
  EXPECT_EQ(g_handler.calls, 0);
  cpu_enable_interrupts();
  EXPECT_EQ(g_handler.calls, 1);
  EXPECT_EQ(g_handler.bytes, "p");
}

TEST_F(MachineTest, IvtKeepsWhatIsSet) {
  EXPECT_EQ(ivt_get(kIrq4Vector), nullptr);
  ivt_set(kIrq4Vector, receive_handler);
  EXPECT_EQ(ivt_get(kIrq4Vector), &receive_handler);
  ivt_set(kIrq4Vector, nullptr);
  EXPECT_EQ(ivt_get(kIrq4Vector), nullptr);
}

TEST_F(MachineTest, UnknownPortsFloatHigh) {
  EXPECT_EQ(inb(0x378), 0xFF);
  outb(0x378, 0x12);  // nothing there to take it
  EXPECT_EQ(inb(0x22), 0xFF);
}

// ---- Receive pacing ------------------------------------------------------------

TEST_F(MachineTest, ReceivePacedAt2400Bps) {
  OpenCom1(48, 0x01);  // 2400 bps, 10 bits a byte: 240 bytes a second
  line.Push(std::string(1000, 'r').c_str());
  machine_service();
  EXPECT_EQ(g_handler.bytes.size(), 1u) << "the first byte after a quiet line comes at once";
  for (int ms = 0; ms < 1000; ms += 10) {
    clock.Advance(10'000);
    machine_service();
  }
  // One byte at the start plus 240 for the second that has passed. Each 10 ms step is worth 2.4
  // bytes, so the fraction must carry over between calls; dropping it would give 1 + 100 * 2 =
  // 201.
  EXPECT_EQ(g_handler.bytes.size(), 241u);
  // Half a second in one step is worth 120 bytes, and 241 + 120 = 361. They must all reach the
  // handler although only one service call follows.
  clock.Advance(500'000);
  machine_service();
  EXPECT_EQ(g_handler.bytes.size(), 361u) << "a late service catches up, byte by byte";
}

TEST_F(MachineTest, UnpacedWithDivisorZero) {
  OpenCom1(0, 0xC1);
  line.Push(std::string(100, 'u').c_str());
  // The clock stands still, so all 100 bytes have to come through in this one call, several times
  // what the FIFO holds.
  machine_service();
  EXPECT_EQ(g_handler.bytes.size(), 100u);
}

TEST_F(MachineTest, OverrunWhenInterruptsStayOff) {
  OpenCom1(48, 0xC1);
  cpu_disable_interrupts();
  std::string sent;
  for (int i = 0; i < 40; ++i) sent.push_back(static_cast<char>('A' + i % 26));
  line.Push(sent.c_str());
  // At 240 bytes a second the 40 bytes need about 167 ms, so three seconds are ample. Nobody
  // empties the FIFO meanwhile: 16 bytes stay and 24 are lost.
  for (int i = 0; i < 3; ++i) {
    clock.AdvanceSeconds(1);
    machine_service();
  }
  // Read once into a variable, because on a 16550 reading LSR clears the overrun bit, and the loop
  // below reads the register again.
  std::uint8_t lsr = inb(kCom1 + kUartLsr);
  EXPECT_NE(lsr & kLsrOverrun, 0);
  std::string got;
  while (inb(kCom1 + kUartLsr) & kLsrDataReady) got.push_back(static_cast<char>(inb(kCom1 + kUartRbr)));
  EXPECT_EQ(got, sent.substr(0, 16)) << "the FIFO keeps the first 16; later bytes are lost";
  EXPECT_EQ(line.Pending(), 0u);
  // The FIFO has been emptied by polling, so no receive interrupt is left to deliver when the flag
  // comes back on.
  cpu_enable_interrupts();
  EXPECT_EQ(g_handler.calls, 0);
}

TEST_F(MachineTest, QueueTakesNoMoreThanItHolds) {
  OpenCom1(48, 0xC1);
  line.Push(std::string(5000, 'q').c_str());
  machine_service();
  EXPECT_EQ(line.Pending(), 5000u - kUartReceiveQueueSize) << "what the machine cannot hold stays with the wire";
}

// A hang-up behind a burst: what the queue holds is cut to the intake's
// bound, the oldest bytes kept, delivered at once instead of at 2400 bps,
// and nothing more is taken from the wire; the carrier shows as gone once
// those are in.
TEST_F(MachineTest, AHangUpBehindQueuedBytesTakesABoundedRestUnpaced) {
  OpenCom1(48, 0xC1);
  std::string burst;
  for (int i = 0; i < 5000; ++i) burst.push_back(static_cast<char>('a' + i % 26));
  line.Push(burst.c_str());
  machine_service();
  ASSERT_EQ(line.Pending(), 5000u - kUartReceiveQueueSize);
  line.SetCarrier(false);
  for (int i = 0; i < 100 && (inb(kCom1 + kUartMsr) & kMsrDcd); ++i) machine_service();
  EXPECT_EQ(inb(kCom1 + kUartMsr) & kMsrDcd, 0) << "no time passed: the bytes came unpaced";
  // The one byte that was in before the hang-up, then the bound.
  EXPECT_EQ(g_handler.bytes.size(), 1 + kUartHangupIntake);
  EXPECT_TRUE(burst.compare(0, g_handler.bytes.size(), g_handler.bytes) == 0) << "the oldest bytes, in order";
  const std::size_t left = line.Pending();
  for (int i = 0; i < 100; ++i) machine_service();
  EXPECT_EQ(line.Pending(), left) << "the rest is left on the wire";
  ASSERT_LT(kUartHangupIntake + kUartFifoSize, 1024u) << "the intake fits a 1024-byte ring";
}

// A queue with room when the carrier goes: the wire gives the rest up to
// the bound; a carrier that comes back paces the line again.
TEST_F(MachineTest, AHangUpTakesUpToTheBoundAndACarrierBackPacesAgain) {
  OpenCom1(48, 0xC1);
  line.Push(std::string(100, 'x').c_str());
  machine_service();
  line.SetCarrier(false);
  line.Push(std::string(3000, 'y').c_str());
  for (int i = 0; i < 400; ++i) machine_service();
  // The one byte that was in before the hang-up, then the bound.
  EXPECT_EQ(g_handler.bytes.size(), 1 + kUartHangupIntake);
  EXPECT_EQ(g_handler.bytes.substr(0, 100), std::string(100, 'x'));
  line.SetCarrier(true);
  machine_service();
  const std::size_t before = g_handler.bytes.size();
  for (int ms = 0; ms < 1000; ms += 10) {
    clock.Advance(10'000);
    machine_service();
  }
  EXPECT_NEAR(static_cast<double>(g_handler.bytes.size() - before), 240.0, 2.0) << "paced at 2400 bps again";
}

// ---- Transmit ----------------------------------------------------------------

TEST_F(MachineTest, SentBytesReachTheWireAtFlushInOrder) {
  OpenCom1(1, 0xC1);
  for (const char* p = "hello, caller"; *p; ++p) outb(kCom1 + kUartThr, static_cast<std::uint8_t>(*p));
  EXPECT_EQ(line.Sent(), "") << "nothing goes out byte by byte";
  for (int i = 0; i < 5000; ++i) machine_poll();
  EXPECT_EQ(line.Sent(), "") << "polling with the time standing still hands nothing over";
  machine_flush();
  EXPECT_EQ(line.Sent(), "hello, caller");
}

TEST_F(MachineTest, DelayIsAWaitingCallThatFlushes) {
  OpenCom1(1, 0xC1);
  outb(kCom1 + kUartThr, 'd');
  machine_delay_ms(1);
  EXPECT_EQ(line.Sent(), "d");
}

TEST_F(MachineTest, StalledLineMakesThreZeroAndLosesNothing) {
  OpenCom1(1, 0xC1);
  // A limit of 0 makes the wire accept nothing, so everything written piles up in the transmit
  // buffer. Further down, -1 lifts the limit.
  line.SetAcceptLimit(0);
  std::string expected;
  int written = 0;
  while (inb(kCom1 + kUartLsr) & kLsrThrEmpty) {
    // The second term shifts the pattern by one every 256 bytes: byte 0 is 0, byte 256 is 1792 +
    // 1, which is 1 in eight bits. Without it, losing a block of 256 bytes would leave the pattern
    // unchanged in the middle.
    std::uint8_t b = static_cast<std::uint8_t>(written * 7 + written / 256);
    outb(kCom1 + kUartThr, b);
    expected.push_back(static_cast<char>(b));
    // Ends the test if THRE never clears, where the loop would otherwise run for ever.
    ASSERT_LE(++written, 100000);
  }
  EXPECT_EQ(written, static_cast<int>(kUartTransmitBufferSize));
  machine_flush();
  EXPECT_EQ(inb(kCom1 + kUartLsr) & kLsrThrEmpty, 0) << "still stalled after a flush";
  // The other side takes a little at a time; the driver keeps writing.
  while (written < 50000) {
    // No byte is written while THRE is clear: the pass only flushes, and continue reads LSR again.
    // That is the discipline under which nothing may be lost.
    if ((inb(kCom1 + kUartLsr) & kLsrThrEmpty) == 0) {
      line.SetAcceptLimit(777);
      machine_flush();
      continue;
    }
    std::uint8_t b = static_cast<std::uint8_t>(written * 7 + written / 256);
    outb(kCom1 + kUartThr, b);
    expected.push_back(static_cast<char>(b));
    ++written;
  }
  line.SetAcceptLimit(-1);
  machine_flush();
  EXPECT_EQ(line.Sent().size(), expected.size());
  // Compared inside EXPECT_TRUE so that a mismatch does not print two strings of some 50000 bytes.
  EXPECT_TRUE(line.Sent() == expected) << "every byte, in order";
  EXPECT_NE(inb(kCom1 + kUartLsr) & kLsrThrEmpty, 0);
}

// THRE with the FIFOs on means a whole FIFO may follow: a driver that
// writes 16 bytes for every THRE it sees loses none of them, however long
// the line stalls. With the FIFOs off THRE promises one byte only. One
// byte first puts the mark inside a block.
class MachineBlockTest : public MachineTest, public ::testing::WithParamInterface<std::uint8_t> {};

TEST_P(MachineBlockTest, ThreWithTheFifosOnTakesAWholeFifo) {
  bool fifos = GetParam() & 0x01;
  OpenCom1(1, GetParam());
  line.SetAcceptLimit(0);
  std::string written = "<";
  outb(kCom1 + kUartThr, '<');
  // THRE is read once per block of 16, so with the one byte before them the blocks end at sizes
  // 17, 33, 49 and so on. The last block runs past the buffer size, which the ASSERT_GT below
  // confirms.
  while (inb(kCom1 + kUartLsr) & kLsrThrEmpty) {
    for (std::size_t i = 0; i < kUartFifoSize; ++i) {
      std::uint8_t b = static_cast<std::uint8_t>(written.size() * 5 + written.size() / 251);
      outb(kCom1 + kUartThr, b);
      written.push_back(static_cast<char>(b));
    }
    ASSERT_LE(written.size(), 2 * kUartTransmitBufferSize);
  }
  ASSERT_GT(written.size(), kUartTransmitBufferSize);
  line.SetAcceptLimit(-1);
  machine_flush();
  // With the FIFOs on, the part of the last block beyond the buffer size must survive too. With
  // them off, that part is dropped and exactly the buffer size remains.
  std::size_t kept = fifos ? written.size() : kUartTransmitBufferSize;
  ASSERT_EQ(line.Sent().size(), kept);
  EXPECT_TRUE(line.Sent() == written.substr(0, kept)) << "in order";
}

// Bit 0 of the FCR value is the FIFO enable that the test looks at: set in 0xC1, clear in 0x00.
INSTANTIATE_TEST_SUITE_P(MachineTest, MachineBlockTest, ::testing::Values(std::uint8_t{0xC1}, std::uint8_t{0x00}));

// A string written with REP OUTSB does what as many single writes do,
// whatever state the UART is in.
TEST_F(MachineTest, OutsbIsOneWriteAfterAnother) {
  const std::uint8_t text[] = {'a', 'b', 'c', 'd'};
  // Without the hook IER stays untouched, so no handler takes the looped bytes and the test can
  // read them itself.
  OpenCom1(1, 0xC1, false);
  outsb(kCom1 + kUartThr, text, sizeof text);
  machine_flush();
  EXPECT_EQ(line.Sent(), "abcd") << "into the transmit buffer, in order";

  // 0x83 is 8N1 with the divisor latch open, where the THR offset addresses the low divisor byte.
  // The four writes overwrite each other and only 'd' remains. The latch is closed and opened
  // again before the value is read back.
  outb(kCom1 + kUartLcr, 0x83);
  outsb(kCom1 + kUartThr, text, sizeof text);
  outb(kCom1 + kUartLcr, 0x03);
  outb(kCom1 + kUartLcr, 0x83);
  EXPECT_EQ(inb(kCom1 + kUartDll), 'd') << "with the divisor latch open each byte lands there";
  outb(kCom1 + kUartLcr, 0x03);

  outb(kCom1 + kUartMcr, kMcrLoop);
  outsb(kCom1 + kUartThr, text, sizeof text);
  std::string looped;
  while (inb(kCom1 + kUartLsr) & kLsrDataReady) looped.push_back(static_cast<char>(inb(kCom1 + kUartRbr)));
  EXPECT_EQ(looped, "abcd") << "in loopback the receiver hears every byte";
  machine_flush();
  EXPECT_EQ(line.Sent(), "abcd") << "and the wire none of them";
}

TEST_F(MachineTest, ShutdownFlushesAndReleases) {
  OpenCom1(1, 0xC1);
  outb(kCom1 + kUartThr, 'z');
  machine_shutdown();
  EXPECT_EQ(line.Sent(), "z");
  EXPECT_TRUE(line.Released());
}

// ---- Idle ------------------------------------------------------------------------

constexpr double kTickMicros = 65536.0 * 1e6 / 1193182.0;

TEST_F(MachineTest, IdleLoopCountingTicksBlocksTickByTick) {
  OpenCom1(1, 0xC1);
  std::int64_t t0 = clock.NowMicros();
  std::uint16_t last = bios_tick_word();
  int changes = 0;
  // Reading the tick word between polls is what makes each wait end at the next tick, about 54,925
  // microseconds apart. The manual clock moves only when a wait blocks, so the elapsed time
  // measures the waits alone.
  for (int i = 0; i < 20000; ++i) {
    machine_poll();
    std::uint16_t now = bios_tick_word();
    if (now != last) ++changes;
    last = now;
  }
  std::int64_t elapsed = clock.NowMicros() - t0;
  ASSERT_GT(clock.blocks(), 10);
  EXPECT_GT(elapsed, 0);
  // Every wait ends at the next tick: the blocks and the elapsed ticks agree,
  // and the loop sees every tick change.
  EXPECT_NEAR(elapsed / kTickMicros, clock.blocks(), 1.0);
  EXPECT_NEAR(changes, elapsed / kTickMicros, 2.0);
}

TEST_F(MachineTest, IdleLoopReadingOnlyTheTimeOfDayWakesEachSecond) {
  OpenCom1(1, 0xC1);
  // Starting at 50 hundredths makes the first wait half a second and the following ones a full
  // second, which the tolerance of 1.0 below allows for.
  clock.SetTimeOfDay(10, 0, 0, 50);
  std::int64_t t0 = clock.NowMicros();
  TimeOfDay last = clock.TimeOfDayNow();
  int seconds_seen = 0;
  for (int i = 0; i < 20000; ++i) {
    machine_poll();
    TimeOfDay now = clock.TimeOfDayNow();
    if (now.second != last.second) ++seconds_seen;
    last = now;
  }
  double elapsed_seconds = (clock.NowMicros() - t0) / 1e6;
  ASSERT_GT(clock.blocks(), 10);
  // One wait a second, each ending at the start of a new second, so no
  // second goes by unseen.
  EXPECT_NEAR(elapsed_seconds, clock.blocks(), 1.0);
  EXPECT_NEAR(seconds_seen, elapsed_seconds, 1.0);
  // The last wait ended on a second boundary and the clock has not moved since, so the hundredths
  // are still near zero.
  EXPECT_LT(last.hundredths, 2);
}

// A tick read while busy (a send checks its time limit) does not make the
// wait that follows stop at every tick: only a loop that reads the word
// while it waits sees ticks.
TEST_F(MachineTest, TickReadWhileBusyLeavesTheWaitToTheSecond) {
  OpenCom1(1, 0xC1);
  clock.SetTimeOfDay(10, 0, 0, 50);
  (void)bios_tick_word();
  outb(kCom1 + kUartThr, 'x');
  std::int64_t t0 = clock.NowMicros();
  // Stops at the first block, so exactly one wait is measured. From 50 hundredths to the next
  // second is 500,000 microseconds; a wait ending at a tick would last at most about 55,000.
  for (int i = 0; i < 1'000'000 && clock.blocks() == 0; ++i) machine_poll();
  ASSERT_EQ(clock.blocks(), 1);
  EXPECT_EQ(clock.NowMicros() - t0, 500'000) << "the first wait ends at the next second";
}

// ---- Halt and the real-time clock's alarm -------------------------------------

// A line that tells of what it does by waking a poll, as a socket does.
class WakingLine final : public LineBackend {
 public:
  std::size_t Receive(std::uint8_t*, std::size_t) override { return 0; }
  std::size_t Send(const std::uint8_t*, std::size_t n) override { return n; }
  bool Carrier() override { return true; }
  bool ClearToSend() override { return true; }
  int ReadFd() const override { return 0; }
};

TEST_F(MachineTest, HaltSleepsThroughTicksAndSecondsToTheAlarm) {
  struct Case {
    const char* name;
    int hour, minute, second, hundredths;  // the time of day at the halt
    std::uint8_t alarm_hour, alarm_minute, alarm_second;
    std::int64_t micros;  // until the halt ends
  };
  const Case cases[] = {
      {"40 s ahead, mid-second", 10, 0, 0, 50, 10, 0, 40, 39'500'000},
      {"the next second", 10, 0, 0, 0, 10, 0, 1, 1'000'000},
      {"past midnight", 23, 59, 50, 0, 0, 0, 10, 20'000'000},
      {"the second now: at once", 10, 0, 5, 30, 10, 0, 5, 0},
      {"a second gone: at once", 10, 0, 5, 0, 10, 0, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    machine_reset();
    WakingLine wire;
    machine_attach_line(1, &wire);
    clock.SetTimeOfDay(c.hour, c.minute, c.second, c.hundredths);
    const std::int64_t t0 = clock.NowMicros();
    const int blocks = clock.blocks();
    bios_set_alarm(c.alarm_hour, c.alarm_minute, c.alarm_second);
    cpu_halt();
    EXPECT_EQ(clock.NowMicros() - t0, c.micros);
    EXPECT_EQ(clock.blocks() - blocks, c.micros > 0 ? 1 : 0);
    bios_reset_alarm();
  }
}

TEST_F(MachineTest, HaltWithoutAnAlarmEndsAtTheNextTick) {
  const std::int64_t t0 = clock.NowMicros();
  cpu_halt();
  EXPECT_GT(clock.NowMicros(), t0);
  EXPECT_LE(clock.NowMicros() - t0, static_cast<std::int64_t>(kTickMicros) + 1);
  clock.SetTimeOfDay(10, 0, 0, 0);
  bios_set_alarm(10, 1, 0);
  bios_reset_alarm();
  const std::int64_t t1 = clock.NowMicros();
  cpu_halt();
  EXPECT_LE(clock.NowMicros() - t1, static_cast<std::int64_t>(kTickMicros) + 1) << "the alarm taken off";
}

// A wire that wakes no poll (a test's) is looked at as often as the time of
// day, whatever the alarm.
TEST_F(MachineTest, HaltOverALineThatWakesNoOneKeepsToTheSecond) {
  OpenCom1(1, 0xC1);
  clock.SetTimeOfDay(10, 0, 0, 25);
  const std::int64_t t0 = clock.NowMicros();
  bios_set_alarm(10, 0, 30);
  cpu_halt();
  EXPECT_EQ(clock.NowMicros() - t0, 750'000);
}

TEST_F(MachineTest, HaltTakesAPendingInterruptAtOnceAndWakesForTheNext) {
  OpenCom1(1, 0xC1);
  clock.SetTimeOfDay(10, 0, 0, 0);
  line.Push("k");
  const std::int64_t t0 = clock.NowMicros();
  bios_set_alarm(10, 0, 30);
  cpu_halt();
  EXPECT_EQ(g_handler.bytes, "k");
  EXPECT_LT(clock.NowMicros() - t0, 1'000);
  line.PushAt(clock.NowMicros() + 300'000, "j");
  for (int i = 0; i < 3 && g_handler.bytes.size() < 2; ++i) cpu_halt();
  EXPECT_EQ(g_handler.bytes, "kj");
  EXPECT_LT(clock.NowMicros() - t0, 400'000);
}

TEST_F(MachineTest, BusyProgramNeverBlocks) {
  OpenCom1(1, 0xC1);
  std::int64_t t0 = clock.NowMicros();
  for (int i = 0; i < 200000; ++i) {
    machine_poll();
    // Reporting activity after each poll keeps the idle wait from starting, however many polls
    // follow. As blocking would advance the manual clock, an unchanged time proves there was none.
    machine_activity();
  }
  EXPECT_EQ(clock.NowMicros(), t0);
  EXPECT_EQ(clock.blocks(), 0);
}

TEST_F(MachineTest, ScriptedLineByteWakesTheIdleWait) {
  OpenCom1(12, 0xC1);
  std::int64_t t0 = clock.NowMicros();
  // 30 ms is shorter than a tick of about 55 ms. At divisor 12, 9600 bps, a byte lasts about a
  // millisecond, but the first one on a quiet line is not delayed, so the arrival time can be
  // checked exactly.
  line.PushAt(t0 + 30'000, "w");
  for (int i = 0; i < 1'000'000 && g_handler.bytes.empty(); ++i) machine_poll();
  EXPECT_EQ(g_handler.bytes, "w");
  EXPECT_EQ(clock.NowMicros(), t0 + 30'000) << "woken at the byte, not at a tick";
}

TEST_F(MachineTest, ScriptedKeyWakesTheIdleWait) {
  OpenCom1(12, 0xC1);
  std::int64_t t0 = clock.NowMicros();
  const std::uint8_t key = 'y';
  kbd_script_at(t0 + 20'000, &key, 1);
  int i = 0;
  while (!kbd_key_pressed() && i++ < 1'000'000) machine_poll();
  ASSERT_TRUE(kbd_key_pressed());
  EXPECT_EQ(clock.NowMicros(), t0 + 20'000);
}

TEST_F(MachineTest, TickWordRate) {
  machine_service();
  std::uint16_t last = bios_tick_word();
  long total = 0;
  for (int s = 0; s < 3600; ++s) {
    clock.AdvanceSeconds(1);
    machine_service();
    std::uint16_t now = bios_tick_word();
    // An hour has about 65,543 ticks, more than 16 bits hold, so the word wraps on the way. The
    // difference cut to 16 bits stays right across the wrap: from 65530 to 3 gives 9.
    total += static_cast<std::uint16_t>(now - last);
    last = now;
  }
  // 1193182 / 65536 ticks a second.
  EXPECT_NEAR(total, 3600 * 1193182.0 / 65536.0, 1.0);
}

TEST_F(MachineTest, DelayAdvancesTimeAndKeepsDelivering) {
  OpenCom1(48, 0x01);
  std::int64_t t0 = clock.NowMicros();
  // At 2400 bps the first byte comes at once and the other nine take 37.5 ms, well within the
  // delay, so no separate service call is needed.
  line.Push("0123456789");
  machine_delay_ms(500);
  EXPECT_GE(clock.NowMicros() - t0, 500'000);
  EXPECT_LT(clock.NowMicros() - t0, 510'000);
  EXPECT_EQ(g_handler.bytes, "0123456789");
}

// ---- Signals ---------------------------------------------------------------------

class SignalTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    // The process's signal actions are saved before machine_startup can replace them, and TearDown
    // puts them back so that later tests find them unchanged.
    for (int i = 0; i < kCount; ++i) sigaction(kSignals[i], nullptr, &saved_[i]);
    machine_startup();
  }
  void TearDown() override {
    for (int i = 0; i < kCount; ++i) sigaction(kSignals[i], &saved_[i], nullptr);
    halt_throw_in_tests(false);
    MachineTest::TearDown();
  }
  static constexpr int kCount = 4;
  static constexpr int kSignals[kCount] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT};
  struct sigaction saved_[kCount] {};
};

TEST_F(SignalTest, HangupDropsEveryCarrier) {
  OpenCom1(1, 0xC1);
  ScriptedLine second;
  machine_attach_line(2, &second);
  EXPECT_NE(inb(kCom1 + kUartMsr) & kMsrDcd, 0);
  // raise returns only after the signal handler has run, so the service call that follows already
  // finds the hang-up noted.
  raise(SIGHUP);
  machine_service();
  EXPECT_EQ(inb(kCom1 + kUartMsr) & kMsrDcd, 0);
  EXPECT_EQ(inb(kCom2 + kUartMsr) & kMsrDcd, 0);
  EXPECT_NE(inb(kCom1 + kUartMsr) & kMsrCts, 0) << "nothing else changes";
}

// The service only notes the request; the end comes where the program asks
// for it, and the request stays for a wait inside the end handler.
TEST_F(SignalTest, AnEndSignalIsCarriedOutWhereTheProgramAsks) {
  OpenCom1(1, 0xC1);
  for (int signal : {SIGTERM, SIGINT, SIGQUIT}) {
    SCOPED_TRACE(signal);
    halt_reset();
    halt_throw_in_tests(true);
    EXPECT_FALSE(machine_end_requested());
    raise(signal);
    EXPECT_NO_THROW(machine_service());
    EXPECT_NO_THROW(machine_delay_ms(5));
    EXPECT_NO_THROW((void)inb(kCom1 + kUartMsr));
    EXPECT_TRUE(machine_end_requested());
    for (int again = 0; again < 2; ++again) {
      try {
        end_if_requested();
        ADD_FAILURE() << "no end after signal " << signal;
      } catch (const HaltException& e) {
        EXPECT_EQ(e.code, 0);
        EXPECT_FALSE(e.fatal_io);
      }
    }
    machine_reset();
    OpenCom1(1, 0xC1);
    machine_startup();
  }
}

// ---- What start-up leaves behind ---------------------------------------------------

// Resident KiB of the mapping that holds address, from /proc/self/smaps.
long ResidentKiB(const void* address) {
  FILE* smaps = std::fopen("/proc/self/smaps", "r");
  if (smaps == nullptr) return -1;
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  char line[512];
  bool inside = false;
  long kib = -1;
  while (std::fgets(line, sizeof line, smaps) != nullptr) {
    unsigned long lo = 0, hi = 0;
    if (std::sscanf(line, "%lx-%lx ", &lo, &hi) == 2 && std::strchr(line, '-') < std::strchr(line, ' ')) {
      inside = at >= lo && at < hi;
    } else if (inside && std::sscanf(line, "Rss: %ld kB", &kib) == 1) {
      break;
    }
  }
  std::fclose(smaps);
  return kib;
}

// Writes a byte in every page of bytes of stack below its caller.
[[gnu::noinline]] void TouchStack(std::size_t bytes) {
  volatile char* deep = static_cast<volatile char*>(__builtin_alloca(bytes));
  // The block's address escapes, so it is laid out whole on the stack.
  asm volatile("" : : "r"(deep) : "memory");
  for (std::size_t i = 0; i < bytes; i += 4096) deep[i] = 1;
}

// Called with the stack n bytes deeper: wherever in its page the caller's
// frame falls, nothing live is given back (the call returns).
[[gnu::noinline]] void StartUpOverAtDepth(std::size_t n) {
  volatile char* pad = static_cast<volatile char*>(__builtin_alloca(n + 1));
  pad[0] = 1;
  machine_reset();
  machine_start_up_over();
  pad[n] = 1;
}

TEST(StartUpOver, ReturnsFromEveryPlaceInAPage) {
  for (std::size_t n = 0; n <= 8192; n += 48) StartUpOverAtDepth(n);
  machine_reset();
}

TEST(StartUpOver, GivesBackTheStackThatDeepCallsLeft) {
  machine_reset();
  const void* frame = __builtin_frame_address(0);
  // Given back already by an earlier test's call, or never touched.
  machine_start_up_over();
  machine_reset();
  const long base = ResidentKiB(frame);
  TouchStack(256 * 1024);
  const long touched = ResidentKiB(frame);
  machine_start_up_over();
  const long after = ResidentKiB(frame);
  TouchStack(256 * 1024);
  const long again = ResidentKiB(frame);
  machine_start_up_over();
  const long once = ResidentKiB(frame);
  machine_reset();
  // 256 KiB touched, of which some was resident already.
  if (touched < base + 128) GTEST_SKIP() << "the deep frame was not on this stack (a sanitizer's own?)";
  EXPECT_LE(after, touched - 128) << "before " << touched << " KiB, at first " << base;
  EXPECT_GE(once, again) << "only the first call gives back";
}

// ---- Settings ----------------------------------------------------------------------

TEST(MachineSettings, StdioLineIsSeenInTheEnvironment) {
  struct Case {
    const char* com;
    const char* value;
    bool stdio;
  };
  // The option after the comma must not hide the word, as in "stdio,irq=5", and a longer word such
  // as "stdiox" must not count as a match.
  const Case cases[] = {
      {"TAVREL_COM1", "stdio", true},       {"TAVREL_COM3", "stdio,irq=5", true}, {"TAVREL_COM1", "fd:3", false},
      {"TAVREL_COM2", "/dev/ttyS1", false}, {"TAVREL_COM4", "stdiox", false},
  };
  for (const Case& c : cases) {
    // All four variables are cleared because the function looks at every port; one left over from
    // the shell would decide the answer for a row that sets another.
    for (const char* n : {"TAVREL_COM1", "TAVREL_COM2", "TAVREL_COM3", "TAVREL_COM4"}) unsetenv(n);
    setenv(c.com, c.value, 1);
    SCOPED_TRACE(testing::Message() << c.com << "=" << c.value);
    EXPECT_EQ(machine_line_is_stdio(), c.stdio);
    unsetenv(c.com);
  }
  EXPECT_FALSE(machine_line_is_stdio());
}

}  // namespace
