// Installing and removing the UART driver, read back from the emulated
// UARTs, the two 8259s and the vector table.
#include <gtest/gtest.h>

#include <string>

#include "doorkit/core/door_info.h"
#include "doorkit/kit_state.h"
#include "doorkit/serial/com.h"
#include "platform/pc/machine.h"
#include "tests/doorkit/com_fixture.h"

namespace {

constexpr std::uint8_t kMcrDtr = 0x01;
constexpr std::uint8_t kMcrRts = 0x02;
// A bit the driver is expected to leave alone, so the tests can set it and see that MCR updates
// keep it.
constexpr std::uint8_t kMcrOut1 = 0x04;
constexpr std::uint8_t kMcrOut2 = 0x08;
// A 16550A reads back both top bits of IIR as set while its FIFOs are enabled.
constexpr std::uint8_t kIirFifosOn = 0xC0;

// Only its address matters: it marks a vector as belonging to someone else, so a hook, a restore
// or an unwanted write shows up.
void OtherHandler() {}

struct IrqCase {
  const char* name;
  std::int16_t port;
  std::int16_t irq;  // 0: the port's usual one
  std::uint16_t base;
  // IRQ 0 to 7 sit at 0x08 plus the IRQ, and 8 to 15 at 0x70 plus the IRQ less 8, so IRQ 10 gives
  // 0x72.
  std::uint8_t vector;
  // One bit within the controller that owns the IRQ, 1 << (irq & 7): IRQ 10 is input 2 of the
  // slave, so 0x04.
  std::uint8_t mask;
  bool slave;
};

const IrqCase kIrqCases[] = {
    {"Port1", 1, 0, kCom1, 0x0C, 0x10, false},           {"Port2", 2, 0, kCom2, 0x0B, 0x08, false},
    {"Port3SharesIrq4", 3, 0, kCom3, 0x0C, 0x10, false}, {"Port4SharesIrq3", 4, 0, kCom4, 0x0B, 0x08, false},
    {"Irq5OnPort1", 1, 5, kCom1, 0x0D, 0x20, false},     {"Irq2OnPort1", 1, 2, kCom1, 0x0A, 0x04, false},
    {"Irq10OnPort2", 2, 10, kCom2, 0x72, 0x04, true},    {"Irq15OnPort3", 3, 15, kCom3, 0x77, 0x80, true},
    {"Irq8OnPort4", 4, 8, kCom4, 0x70, 0x01, true},
};

class ComOpenIrq : public ComTest, public ::testing::WithParamInterface<IrqCase> {};

// Runs a full open and close for one row. Each controller's mask, the vector and the UART
// registers are checked after both steps, so a close that leaves something behind fails as well.
TEST_P(ComOpenIrq, HooksTheVectorAndUnmasksOnlyItsBit) {
  const IrqCase& c = GetParam();
  DoorInfo.irqNumber = c.irq;
  // Mask patterns with the case's bit set, and others both set and clear.
  outb(kMasterMask, 0xBF);
  // 0xDF already holds the bits of the slave rows. The OR changes it only for IRQ 5, where 0xDF |
  // 0x20 gives 0xFF.
  outb(kSlaveMask, 0xDF | c.mask);
  std::uint8_t master = inb(kMasterMask);
  std::uint8_t slave = inb(kSlaveMask);
  ivt_set(c.vector, OtherHandler);

  ComOpen(c.port);

  EXPECT_TRUE(DoorInfo.portOpen);
  EXPECT_EQ(comState.uartBase, c.base);
  EXPECT_EQ(comState.irqVector, c.vector);
  EXPECT_EQ(comState.picMask, c.mask);
  EXPECT_EQ(comState.slavePic, c.slave ? 1 : 0);
  EXPECT_EQ(comState.picBase, c.slave ? 0xA0 : 0x20);
  EXPECT_EQ(ivt_get(c.vector), &ComInterrupt);
  EXPECT_EQ(comState.savedVector, &OtherHandler);
  if (c.slave) {
    // For IRQ 10 the slave mask goes from 0xDF to 0xDB, and the master mask must not move at all.
    EXPECT_EQ(inb(kSlaveMask), slave & ~c.mask);
    EXPECT_EQ(inb(kMasterMask), master);
  } else {
    EXPECT_EQ(inb(kMasterMask), master & ~c.mask);
    EXPECT_EQ(inb(kSlaveMask), slave);
  }
  // OUT2 is checked with DTR and RTS because on a PC it gates the UART's interrupt line to the
  // 8259.
  EXPECT_EQ(inb(c.base + kMcrAt) & (kMcrDtr | kMcrRts | kMcrOut2), kMcrDtr | kMcrRts | kMcrOut2);
  // Only the received-data interrupt is enabled; sending does not use one.
  EXPECT_EQ(inb(c.base + kIerAt), 0x01);
  EXPECT_EQ(inb(c.base + kIirAt) & kIirFifosOn, kIirFifosOn);
  EXPECT_TRUE(cpu_interrupts_enabled());

  ComClose();

  EXPECT_FALSE(DoorInfo.portOpen);
  // The case's bit was set before the open, so close has to set it again for the whole mask to
  // match.
  EXPECT_EQ(inb(kMasterMask), master);
  EXPECT_EQ(inb(kSlaveMask), slave);
  EXPECT_EQ(ivt_get(c.vector), &OtherHandler);
  EXPECT_EQ(inb(c.base + kIerAt), 0x00);
  EXPECT_EQ(inb(c.base + kIirAt) & kIirFifosOn, 0);
  EXPECT_TRUE(cpu_interrupts_enabled());
}

// The generator turns each row's name into part of the test name, so names must be unique and hold
// only characters googletest accepts there.
INSTANTIATE_TEST_SUITE_P(ComSetup, ComOpenIrq, ::testing::ValuesIn(kIrqCases),
                         [](const ::testing::TestParamInfo<IrqCase>& info) { return std::string(info.param.name); });

using ComSetup = ComTest;

TEST_F(ComSetup, OpenEmptiesTheRing) {
  // Unequal indexes stand for ten unread bytes, so the checks below can pass only if the open
  // resets both.
  comState.rxRead = 10;
  comState.rxWrite = 20;
  ComOpen(1);
  EXPECT_EQ(comState.rxRead, 0);
  EXPECT_EQ(comState.rxWrite, 0);
  EXPECT_FALSE(ComCharReady());
}

// MCR starts at 0x04 and must end at 0x0F, which a plain write of 0x0B would fail.
TEST_F(ComSetup, OpenKeepsTheOtherModemControlBits) {
  outb(kCom1 + kMcrAt, kMcrOut1);
  ComOpen(1);
  EXPECT_EQ(inb(kCom1 + kMcrAt), kMcrOut1 | kMcrDtr | kMcrRts | kMcrOut2);
  EXPECT_TRUE(Line(1).Dtr());
  EXPECT_TRUE(Line(1).Rts());
}

TEST_F(ComSetup, OpenLeavesRateAndFormatAlone) {
  // DLAB maps the first two ports to the divisor latch. The divisor 12 is 9600 bps, and the later
  // 0x1A clears DLAB and sets seven bits, even parity and one stop bit.
  outb(kCom1 + kLcrAt, 0x80);
  outb(kCom1, 12);
  outb(kCom1 + 1, 0);
  outb(kCom1 + kLcrAt, 0x1A);
  ComOpen(1);
  EXPECT_EQ(Divisor(kCom1), 12);
  EXPECT_EQ(inb(kCom1 + kLcrAt), 0x1A);
}

// MCR goes from 0x0F while open to 0x05. DTR stays up, so closing the driver does not itself
// signal a hangup to the modem.
TEST_F(ComSetup, CloseDropsOut2AndRtsAndKeepsDtr) {
  outb(kCom1 + kMcrAt, kMcrOut1);
  ComOpen(1);
  ComClose();
  EXPECT_EQ(inb(kCom1 + kMcrAt), kMcrOut1 | kMcrDtr);
  EXPECT_TRUE(Line(1).Dtr());
  EXPECT_FALSE(Line(1).Rts());
}

TEST_F(ComSetup, CloseKeepsTheRingAndXoff) {
  ComOpen(1);
  // Set after the open, which empties the ring. With rxRead at 0 this leaves three bytes unread,
  // and ComCharReady must still report them on a closed port.
  comState.rxWrite = 3;
  comState.xoffPaused = 1;
  ComClose();
  EXPECT_EQ(comState.rxWrite, 3);
  EXPECT_EQ(comState.xoffPaused, 1);
  EXPECT_TRUE(ComCharReady());
}

struct BadPortCase {
  const char* name;
  std::int16_t port;
};

class ComOpenBadPort : public ComTest, public ::testing::WithParamInterface<BadPortCase> {};

TEST_P(ComOpenBadPort, ChangesNothing) {
  std::uint8_t master = inb(kMasterMask);
  std::uint8_t slave = inb(kSlaveMask);
  const std::uint16_t bases[] = {kCom1, kCom2, kCom3, kCom4};
  std::uint8_t mcr[4], ier[4], lcr[4];
  std::uint16_t divisor[4];
  for (int i = 0; i < 4; ++i) {
    mcr[i] = inb(bases[i] + kMcrAt);
    ier[i] = inb(bases[i] + kIerAt);
    lcr[i] = inb(bases[i] + kLcrAt);
    // Divisor writes LCR to reach the latch but puts it back, so taking this snapshot does not
    // disturb the others.
    divisor[i] = Divisor(bases[i]);
  }
  // 0x0C and 0x0B are the vectors of IRQ 4 and IRQ 3, the usual ones for all four ports.
  ivt_set(0x0C, OtherHandler);
  ivt_set(0x0B, OtherHandler);

  ComOpen(GetParam().port);
  // The rate and each format value are ones the driver accepts on an open port, so only the failed
  // open can keep them from the registers.
  ComSetParams(2400, 7, 1, 2);

  EXPECT_FALSE(DoorInfo.portOpen);
  EXPECT_EQ(comState.uartBase, 0);
  EXPECT_EQ(inb(kMasterMask), master);
  EXPECT_EQ(inb(kSlaveMask), slave);
  EXPECT_EQ(ivt_get(0x0C), &OtherHandler);
  EXPECT_EQ(ivt_get(0x0B), &OtherHandler);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(inb(bases[i] + kMcrAt), mcr[i]) << "COM" << i + 1;
    EXPECT_EQ(inb(bases[i] + kIerAt), ier[i]) << "COM" << i + 1;
    EXPECT_EQ(inb(bases[i] + kLcrAt), lcr[i]) << "COM" << i + 1;
    EXPECT_EQ(Divisor(bases[i]), divisor[i]) << "COM" << i + 1;
  }
}

// The values just outside the valid range of 1 to 4, and a negative one.
const BadPortCase kBadPorts[] = {{"Zero", 0}, {"Five", 5}, {"Negative", -1}};
INSTANTIATE_TEST_SUITE_P(ComSetup, ComOpenBadPort, ::testing::ValuesIn(kBadPorts),
                         [](const ::testing::TestParamInfo<BadPortCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(ComSetup, SecondOpenDoesNothing) {
  ComOpen(1);
  // 0x0B is the vector COM2 would use, so a second open that got as far as hooking would replace
  // this handler.
  ivt_set(0x0B, OtherHandler);
  std::uint8_t master = inb(kMasterMask);
  ComOpen(2);
  EXPECT_EQ(comState.uartBase, kCom1);
  EXPECT_EQ(ivt_get(0x0B), &OtherHandler);
  EXPECT_EQ(inb(kMasterMask), master);
  EXPECT_EQ(inb(kCom2 + kIerAt), 0x00);
}

TEST_F(ComSetup, SecondCloseDoesNothing) {
  ComOpen(1);
  ComClose();
  // The vector, mask and MCR are now changed to values that a repeated close would alter: it would
  // put back the saved vector, set the IRQ 4 mask bit and drop RTS and OUT2.
  ivt_set(0x0C, OtherHandler);
  outb(kMasterMask, 0x00);
  outb(kCom1 + kMcrAt, kMcrDtr | kMcrRts | kMcrOut2);
  ComClose();
  EXPECT_EQ(ivt_get(0x0C), &OtherHandler);
  EXPECT_EQ(inb(kMasterMask), 0x00);
  EXPECT_EQ(inb(kCom1 + kMcrAt), kMcrDtr | kMcrRts | kMcrOut2);
}

// The fixture's TearDown calls ComClose after every test, so closing a port that is not open has
// to be harmless.
TEST_F(ComSetup, CloseWithoutOpenTouchesNoPort) {
  ivt_set(0x0C, OtherHandler);
  std::uint8_t master = inb(kMasterMask);
  ComClose();
  EXPECT_EQ(ivt_get(0x0C), &OtherHandler);
  EXPECT_EQ(inb(kMasterMask), master);
}

// ---- Rate -------------------------------------------------------------------

struct RateCase {
  const char* name;
  std::int32_t rate;
  // 115200 / rate in whole numbers: 33600 gives 3.43, kept as 3, and 230400 gives 0. The rate 300
  // gives 384, or 0x180, which needs both latch bytes.
  std::uint16_t divisor;
};

const RateCase kRates[] = {
    {"R2400", 2400, 48},    {"R38400", 38400, 3},       {"R33600DropsTheFraction", 33600, 3},
    {"R115200", 115200, 1}, {"R9600", 9600, 12},        {"R300", 300, 384},
    {"R50", 50, 2304},      {"Above115200", 230400, 0},
};

class ComRate : public ComTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(ComRate, ProgramsTheDivisorAndKeepsTheFormat) {
  ComOpen(2);
  // Sets LCR to 0x1A before the rate change, which has to switch DLAB on and then restore this
  // value.
  ComSetLineFormat(7, 1, 1);
  ComSetRate(GetParam().rate);
  EXPECT_EQ(Divisor(kCom2), GetParam().divisor);
  EXPECT_EQ(inb(kCom2 + kLcrAt), 0x1A);  // DLAB cleared again, format kept
  EXPECT_TRUE(cpu_interrupts_enabled());
}

INSTANTIATE_TEST_SUITE_P(ComSetup, ComRate, ::testing::ValuesIn(kRates),
                         [](const ::testing::TestParamInfo<RateCase>& info) { return std::string(info.param.name); });

// Zero has no divisor, so the call must leave the 48 that 2400 bps put in the latch.
TEST_F(ComSetup, RateZeroLeavesTheDivisor) {
  ComOpen(1);
  ComSetRate(2400);
  ComSetRate(0);
  EXPECT_EQ(Divisor(kCom1), 48);
}

TEST_F(ComSetup, RateReachesTheWire) {
  ComOpen(1);
  ComSetParams(19200, 8, 0, 1);
  EXPECT_EQ(Divisor(kCom1), 6);
  // The latch can be read at once, but the wire's view of the format is checked after an exchange
  // with the machine.
  machine_flush();
  EXPECT_EQ(Line(1).Format().bits_per_second, 19200u);
  EXPECT_EQ(Line(1).Format().data_bits, 8);
}

// ---- Line format --------------------------------------------------------------

struct FormatCase {
  const char* name;
  std::int16_t dataBits, parity, stopBits;
  // Bits 0 and 1 hold the data bits less 5, bit 2 the second stop bit, bit 3 parity on and bit 4
  // even parity. Seven, even, one is 0x02 + 0x08 + 0x10 = 0x1A.
  int lcr;  // -1: nothing written
};

const FormatCase kFormats[] = {
    {"EightNoneOne", 8, 0, 1, 0x03}, {"SevenEvenOne", 7, 1, 1, 0x1A},  {"SevenOddTwo", 7, 2, 2, 0x0E},
    {"FiveNoneTwo", 5, 0, 2, 0x04},  {"SixOddOne", 6, 2, 1, 0x09},     {"ParityThree", 8, 3, 1, -1},
    {"FourBits", 4, 0, 1, -1},       {"NineBits", 9, 0, 1, -1},        {"ThreeStops", 8, 0, 3, -1},
    {"NoStops", 8, 0, 0, -1},        {"NegativeParity", 8, -1, 1, -1},
};

class ComLineFormat : public ComTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(ComLineFormat, WritesTheLineControlRegister) {
  const FormatCase& c = GetParam();
  ComOpen(1);
  // Something else first, with the break bit on, so that both the write and
  // the absence of one show.
  outb(kCom1 + kLcrAt, 0x47);
  ComSetLineFormat(c.dataBits, c.parity, c.stopBits);
  // A valid format replaces the whole register, so the break bit goes too. One bad value among the
  // three is enough to leave 0x47 in place.
  EXPECT_EQ(inb(kCom1 + kLcrAt), c.lcr < 0 ? 0x47 : c.lcr);
  EXPECT_TRUE(cpu_interrupts_enabled());
}

INSTANTIATE_TEST_SUITE_P(ComSetup, ComLineFormat, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

TEST_F(ComSetup, SetParamsIsRateThenFormat) {
  ComOpen(3);
  outb(kCom3 + kLcrAt, 0x80);  // DLAB left on by someone
  ComSetParams(2400, 7, 2, 2);
  // 0x0E has DLAB clear, so the stale bit is gone, and the divisor still reached the latch.
  EXPECT_EQ(inb(kCom3 + kLcrAt), 0x0E);
  EXPECT_EQ(Divisor(kCom3), 48);
}

TEST_F(ComSetup, SetParamsWhileClosedDoesNothing) {
  ComOpen(1);
  ComSetParams(9600, 8, 0, 1);
  ComClose();
  ComSetParams(2400, 7, 1, 1);
  // 12 and 0x03 come from the call made while open; the second call would have left 48 and 0x1A.
  EXPECT_EQ(Divisor(kCom1), 12);
  EXPECT_EQ(inb(kCom1 + kLcrAt), 0x03);
}

// ---- FIFO ---------------------------------------------------------------------

struct FifoCase {
  const char* name;
  std::int16_t level;
  bool on;
};

// 1, 4, 8 and 14 are the receive trigger levels a 16550A offers; every other level here must turn
// the FIFOs off.
const FifoCase kFifos[] = {{"Level1", 1, true},  {"Level4", 4, true},  {"Level8", 8, true},   {"Level14", 14, true},
                           {"Level0", 0, false}, {"Level2", 2, false}, {"Level16", 16, false}};

class ComFifo : public ComTest, public ::testing::WithParamInterface<FifoCase> {};

TEST_P(ComFifo, TurnsTheFifoOnOnlyForTheFourLevels) {
  // The open already turns the FIFOs on, so the rows that expect them off show that ComSetFifo
  // really disables them.
  ComOpen(1);
  ComSetFifo(GetParam().level);
  EXPECT_EQ((inb(kCom1 + kIirAt) & kIirFifosOn) == kIirFifosOn, GetParam().on);
}

INSTANTIATE_TEST_SUITE_P(ComSetup, ComFifo, ::testing::ValuesIn(kFifos),
                         [](const ::testing::TestParamInfo<FifoCase>& info) { return std::string(info.param.name); });

}  // namespace
