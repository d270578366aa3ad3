// The receive interrupt and its ring, sending with CTS and XON/XOFF flow
// control and its time limit, and the carrier test, on the manual clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "doorkit/core/door_info.h"
#include "doorkit/kit_state.h"
#include "doorkit/serial/com.h"
#include "platform/pc/machine.h"
#include "tests/doorkit/com_fixture.h"

namespace {

constexpr std::uint8_t kXoff = 0x13;
constexpr std::uint8_t kXon = 0x11;
constexpr std::uint8_t kMcrDtrRtsOut2 = 0x0B;
// A BIOS tick is 65536 periods of the 1193182 Hz timer clock.
constexpr double kTickMicros = 65536.0 / 1193182.0 * 1e6;
constexpr double kBudgetMicros = 2160 * kTickMicros;  // about 118.6 s

// Bytes that are neither XON nor XOFF, in a recognisable order.
std::vector<std::uint8_t> Pattern(std::size_t n) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; out.size() < n; ++i) {
    auto b = static_cast<std::uint8_t>(i * 7 + 1);
    if (b != kXoff && b != kXon) out.push_back(b);
  }
  return out;
}

class ComTraffic : public ComTest {
 protected:
  void SetUp() override {
    ComTest::SetUp();
    ComOpen(1);
    ComSetParams(115200, 8, 0, 1);
  }
  void Push(const std::vector<std::uint8_t>& bytes) { Line(1).Push(bytes.data(), bytes.size()); }
  std::string Drain() {
    std::string out;
    while (ComCharReady()) out += static_cast<char>(ComReadChar());
    return out;
  }
  double Elapsed(std::int64_t since) { return static_cast<double>(clock_.NowMicros() - since); }
};

// ---- The ring -----------------------------------------------------------------

TEST_F(ComTraffic, EmptyReadGivesFFAndLeavesRxRead) {
  comState.rxRead = 517;
  comState.rxWrite = 517;
  EXPECT_FALSE(ComCharReady());
  EXPECT_EQ(ComReadChar(), 0xFF);
  EXPECT_EQ(comState.rxRead, 517);
}

TEST_F(ComTraffic, ReadIndexWrapsAt1024) {
  comState.rxBuffer[1023] = 'q';
  comState.rxRead = 1023;
  comState.rxWrite = 0;
  EXPECT_TRUE(ComCharReady());
  EXPECT_EQ(ComReadChar(), 'q');
  EXPECT_EQ(comState.rxRead, 0);
  EXPECT_FALSE(ComCharReady());
}

TEST_F(ComTraffic, ReceivedBytesReachTheRingInOrder) {
  Line(1).Push("Hello");
  Wait(100);
  EXPECT_EQ(Drain(), "Hello");
}

TEST_F(ComTraffic, ARealFFByteIsReadLikeAnyOther) {
  const std::vector<std::uint8_t> ff = {0xFF};
  Push(ff);
  Wait(100);
  ASSERT_TRUE(ComCharReady());
  EXPECT_EQ(ComReadChar(), 0xFF);
  EXPECT_FALSE(ComCharReady());
}

TEST_F(ComTraffic, Holds1023UnreadBytesInOrder) {
  std::vector<std::uint8_t> bytes = Pattern(1023);
  Push(bytes);
  Wait(1000);
  EXPECT_EQ(comState.rxWrite, 1023);
  EXPECT_TRUE(ComCharReady());
  EXPECT_EQ(Drain(), std::string(bytes.begin(), bytes.end()));
  // And on across the wrap.
  Line(1).Push("wrap");
  Wait(100);
  EXPECT_EQ(Drain(), "wrap");
  EXPECT_EQ(comState.rxRead, 3);
}

TEST_F(ComTraffic, The1024thUnreadByteMakesTheRingReadAsEmpty) {
  Push(Pattern(1024));
  Wait(1000);
  EXPECT_EQ(comState.rxWrite, comState.rxRead);
  EXPECT_FALSE(ComCharReady());
  // Bytes that arrive afterwards are read normally.
  Line(1).Push("ok");
  Wait(100);
  EXPECT_EQ(Drain(), "ok");
}

TEST_F(ComTraffic, FlowControlBytesAreNeverStored) {
  Line(1).Push(
      "A\x13"
      "B\x11"
      "C");
  Wait(200);
  EXPECT_EQ(Drain(), "ABC");
  EXPECT_EQ(comState.xoffPaused, 0);
}

TEST_F(ComTraffic, XoffSetsThePauseAndXonClearsIt) {
  Line(1).Push("\x13");
  Wait(100);
  EXPECT_EQ(comState.xoffPaused, 1);
  EXPECT_FALSE(ComCharReady());
  Line(1).Push("\x11");
  Wait(100);
  EXPECT_EQ(comState.xoffPaused, 0);
  EXPECT_FALSE(ComCharReady());
}

TEST_F(ComTraffic, EveryInterruptEndsWithItsEndOfInterrupt) {
  Line(1).Push("abc");
  Wait(100);
  EXPECT_EQ(Drain(), "abc");
  EXPECT_EQ(InService(kMasterCommand), 0);
  // A second burst gets in, so the first one's interrupt is no longer in service.
  Line(1).Push("de");
  Wait(100);
  EXPECT_EQ(Drain(), "de");
}

struct MovedIrqCase {
  const char* name;
  int com;
  std::int16_t irq;
};

class ComMovedIrq : public ComTest, public ::testing::WithParamInterface<MovedIrqCase> {};

// A card jumpered to another IRQ: each interrupt must end on the controller
// that took it (and, on the second one, on the first as well), or the next
// burst would never get in.
TEST_P(ComMovedIrq, EveryBurstGetsInAndNothingStaysInService) {
  const MovedIrqCase& c = GetParam();
  machine_attach_line(c.com, &Line(c.com), c.irq);
  DoorInfo.irqNumber = c.irq;
  ComOpen(static_cast<std::int16_t>(c.com));
  ComSetParams(115200, 8, 0, 1);
  for (const char* burst : {"first", "second", "third"}) {
    Line(c.com).Push(burst);
    Wait(100);
    std::string got;
    while (ComCharReady()) got += static_cast<char>(ComReadChar());
    EXPECT_EQ(got, burst);
    EXPECT_EQ(InService(kSlaveCommand), 0);
    EXPECT_EQ(InService(kMasterCommand), 0);
  }
}

const MovedIrqCase kMovedIrqs[] = {{"Irq10OnCom2", 2, 10}, {"Irq5OnCom1", 1, 5}, {"Irq15OnCom4", 4, 15}};
INSTANTIATE_TEST_SUITE_P(ComTraffic, ComMovedIrq, ::testing::ValuesIn(kMovedIrqs),
                         [](const ::testing::TestParamInfo<MovedIrqCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(ComTraffic, InterruptWithNothingReceivedStillEndsIt) {
  comState.slavePic = 1;
  ComInterrupt();
  EXPECT_FALSE(ComCharReady());
  EXPECT_EQ(InService(kSlaveCommand), 0);
  EXPECT_EQ(InService(kMasterCommand), 0);
}

// ---- Sending ------------------------------------------------------------------

TEST_F(ComTraffic, SendStringSendsEachByteInOrder) {
  ComSendString("Hello, caller\r\n");
  EXPECT_EQ(Sent(1), "Hello, caller\r\n");
  ComSendString("");
  EXPECT_EQ(Sent(1), "Hello, caller\r\n");
}

TEST_F(ComTraffic, SendRaisesDtrRtsAndOut2AgainFirst) {
  outb(kCom1 + kMcrAt, 0x00);
  ComSendChar('x');
  EXPECT_EQ(inb(kCom1 + kMcrAt) & kMcrDtrRtsOut2, kMcrDtrRtsOut2);
  EXPECT_EQ(Sent(1), "x");
  EXPECT_TRUE(cpu_interrupts_enabled());
}

TEST_F(ComTraffic, XoffHoldsSendingUntilAnotherByte) {
  Line(1).Push("\x13");
  Wait(100);
  ASSERT_EQ(comState.xoffPaused, 1);
  std::int64_t start = clock_.NowMicros();
  Line(1).PushAt(start + 5'000'000, "k");
  ComSendChar('Z');
  EXPECT_GE(Elapsed(start), 5'000'000);
  EXPECT_EQ(Sent(1), "Z");
  EXPECT_EQ(comState.xoffPaused, 0);
  EXPECT_EQ(Drain(), "k");
}

TEST_F(ComTraffic, XoffHoldsSendingUntilXon) {
  Line(1).Push("\x13");
  Wait(100);
  std::int64_t start = clock_.NowMicros();
  Line(1).PushAt(start + 3'000'000, "\x11");
  ComSendChar('Z');
  EXPECT_GE(Elapsed(start), 3'000'000);
  EXPECT_EQ(Sent(1), "Z");
  EXPECT_FALSE(ComCharReady());
}

// A scripted wire whose modem lines change at given times: the carrier
// drops at one, CTS comes up at another.
class TimedLine final : public LineBackend {
 public:
  TimedLine(ScriptedLine& inner, std::int64_t carrierDropAt, std::int64_t ctsFrom)
      : inner_(inner), carrierDropAt_(carrierDropAt), ctsFrom_(ctsFrom) {}
  std::size_t Receive(std::uint8_t* out, std::size_t max) override { return inner_.Receive(out, max); }
  std::size_t Send(const std::uint8_t* bytes, std::size_t n) override { return inner_.Send(bytes, n); }
  bool Carrier() override { return clock_get().NowMicros() < carrierDropAt_; }
  bool ClearToSend() override { return clock_get().NowMicros() >= ctsFrom_; }

 private:
  ScriptedLine& inner_;
  std::int64_t carrierDropAt_;
  std::int64_t ctsFrom_;
};

constexpr std::int64_t kNever = INT64_MAX;

TEST_F(ComTraffic, CarrierDropEndsTheXoffWait) {
  std::int64_t dropAt = clock_.NowMicros() + 7'000'000;
  TimedLine line(Line(1), dropAt, 0);
  machine_attach_line(1, &line);
  clock_.WakeAt(dropAt);
  Line(1).Push("\x13");
  Wait(100);
  ASSERT_EQ(comState.xoffPaused, 1);
  ComSendChar('Z');
  EXPECT_GE(clock_.NowMicros(), dropAt);
  EXPECT_EQ(Sent(1), "Z");
  EXPECT_EQ(comState.xoffPaused, 1);  // still paused: only a byte ends it
  machine_attach_line(1, &Line(1));
}

TEST_F(ComTraffic, CtsLowGivesUpAfter2160TickChanges) {
  Line(1).SetClearToSend(false);
  Wait(1);  // the modem lines reach MSR at the machine's next exchange
  std::int64_t start = clock_.NowMicros();
  ComSendChar('A');
  EXPECT_GT(Elapsed(start), kBudgetMicros - kTickMicros - 1);
  EXPECT_LT(Elapsed(start), kBudgetMicros + kTickMicros);
  EXPECT_EQ(Sent(1), "");

  // The next byte has a budget of its own and waits it out again.
  std::int64_t again = clock_.NowMicros();
  ComSendChar('B');
  EXPECT_GT(Elapsed(again), kBudgetMicros - kTickMicros - 1);
  EXPECT_LT(Elapsed(again), kBudgetMicros + kTickMicros);
  EXPECT_EQ(Sent(1), "");

  Line(1).SetClearToSend(true);
  ComSendChar('C');
  EXPECT_EQ(Sent(1), "C");
}

// A held line the door gave up on (it ends from inside a held send): the
// next bytes are dropped at once instead of each waiting its budget, until
// the line is ready again.
TEST_F(ComTraffic, AGivenUpLineDropsAtOnceUntilItIsReady) {
  Line(1).SetClearToSend(false);
  Wait(1);
  ComGiveUpHeldSends();
  std::int64_t start = clock_.NowMicros();
  ComSendString("dropped");
  EXPECT_LT(Elapsed(start), kTickMicros);
  EXPECT_EQ(Sent(1), "");
  EXPECT_TRUE(ComSendStalled());
  Line(1).SetClearToSend(true);
  Wait(1);
  ComSendChar('C');
  EXPECT_EQ(Sent(1), "C");
  EXPECT_FALSE(ComSendStalled());
}

// Each tick of a held send is where the watchdogs look.
TEST_F(ComTraffic, AHeldSendCallsTheWatchEachTick) {
  static int looks = 0;
  looks = 0;
  ComSetSendWatch([] { ++looks; });
  Line(1).SetClearToSend(false);
  Wait(1);
  ComSendChar('A');
  EXPECT_GE(looks, 2150);
  EXPECT_LE(looks, 2170);
}

TEST_F(ComTraffic, CtsThatComesBackInTimeSendsTheByte) {
  std::int64_t start = clock_.NowMicros();
  TimedLine line(Line(1), kNever, start + 60'000'000);
  machine_attach_line(1, &line);
  clock_.WakeAt(start + 60'000'000);
  ComSendChar('A');
  EXPECT_GE(Elapsed(start), 60'000'000);
  EXPECT_LT(Elapsed(start), 61'000'000);
  EXPECT_EQ(Sent(1), "A");
  machine_attach_line(1, &Line(1));
}

// With the FIFOs on, a string goes out in blocks of up to 16 bytes, each
// after one CTS, XOFF and transmitter check; with them off, byte by byte.
// A CTS that stays low costs one budget per block, and the block is lost.
struct BlockCase {
  std::int16_t fifo;
  std::size_t length;
  int budgets;
};
class ComSendBlock : public ComTraffic, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(ComSendBlock, CtsLowCostsOneBudgetPerBlock) {
  const BlockCase c = GetParam();
  ComSetFifo(c.fifo);
  Line(1).SetClearToSend(false);
  Wait(1);
  std::vector<std::uint8_t> bytes = Pattern(c.length);
  std::int64_t start = clock_.NowMicros();
  ComSendString(ShortString(bytes.data(), bytes.size()));
  EXPECT_GT(Elapsed(start), c.budgets * kBudgetMicros - c.budgets * kTickMicros - 1);
  EXPECT_LT(Elapsed(start), c.budgets * kBudgetMicros + c.budgets * kTickMicros);
  EXPECT_EQ(Sent(1), "");

  Line(1).SetClearToSend(true);
  Wait(1);
  ComSendString(ShortString(bytes.data(), bytes.size()));
  EXPECT_EQ(Sent(1), std::string(bytes.begin(), bytes.end()));
}

constexpr BlockCase kBlockCases[] = {
    {14, 16, 1},
    {14, 17, 2},
    {1, 40, 3},
    {0, 3, 3},
};
INSTANTIATE_TEST_SUITE_P(ComTraffic, ComSendBlock, ::testing::ValuesIn(kBlockCases));

TEST_F(ComTraffic, XoffHoldsABlockSendUntilXonAndLosesNothing) {
  Line(1).Push("\x13");
  Wait(100);
  ASSERT_EQ(comState.xoffPaused, 1);
  std::int64_t start = clock_.NowMicros();
  Line(1).PushAt(start + 3'000'000, "\x11");
  std::vector<std::uint8_t> bytes = Pattern(200);
  ComSendString(ShortString(bytes.data(), bytes.size()));
  EXPECT_GE(Elapsed(start), 3'000'000);
  EXPECT_EQ(Sent(1), std::string(bytes.begin(), bytes.end()));
  EXPECT_EQ(comState.xoffPaused, 0);
}

TEST_F(ComTraffic, CarrierFollowsDcdOnEveryCall) {
  // The modem lines reach MSR at the machine's next exchange with the wire.
  EXPECT_TRUE(ComCarrier());
  Line(1).SetCarrier(false);
  Wait(1);
  EXPECT_FALSE(ComCarrier());
  EXPECT_FALSE(ComCarrier());
  Line(1).SetCarrier(true);
  Wait(1);
  EXPECT_TRUE(ComCarrier());
  Line(1).SetCarrier(false);
  Wait(1);
  EXPECT_FALSE(ComCarrier());
}

// ---- No driver installed --------------------------------------------------------

using ComNoDriver = ComTest;

TEST_F(ComNoDriver, RemoteRateWithoutAPortTouchesNoPort) {
  DoorInfo.baudRate = 2400;
  DoorInfo.comPort = 7;
  ComOpen(DoorInfo.comPort);
  ASSERT_FALSE(DoorInfo.portOpen);
  for (int com = 1; com <= 4; ++com) Line(com).SetCarrier(false);
  Wait(1);
  const std::uint16_t bases[] = {kCom1, kCom2, kCom3, kCom4};
  std::uint8_t mcr[4], ier[4];
  for (int i = 0; i < 4; ++i) {
    mcr[i] = inb(bases[i] + kMcrAt);
    ier[i] = inb(bases[i] + kIerAt);
  }
  int calls[4];
  for (int com = 1; com <= 4; ++com) calls[com - 1] = Line(com).ReceiveCalls();

  ComSendChar('x');
  ComSendString("hello");
  EXPECT_TRUE(ComCarrier());  // counts as present: the door runs as a local call would
  EXPECT_FALSE(ComCharReady());
  EXPECT_EQ(ComReadChar(), 0xFF);

  // No port access means no service either: the wires were not even asked.
  for (int com = 1; com <= 4; ++com) EXPECT_EQ(Line(com).ReceiveCalls(), calls[com - 1]) << "COM" << com;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Sent(i + 1), "") << "COM" << i + 1;
    EXPECT_EQ(inb(bases[i] + kMcrAt), mcr[i]) << "COM" << i + 1;
    EXPECT_EQ(inb(bases[i] + kIerAt), ier[i]) << "COM" << i + 1;
  }
}

TEST_F(ComNoDriver, AfterCloseNothingIsSent) {
  ComOpen(2);
  ComSetParams(9600, 8, 0, 1);
  ComSendChar('a');
  ComClose();
  Line(2).SetCarrier(false);
  Wait(1);
  ComSendString("lost");
  EXPECT_TRUE(ComCarrier());
  EXPECT_EQ(Sent(2), "a");
}

}  // namespace
