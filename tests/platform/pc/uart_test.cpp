// The UART's register file as a driver sees it through the ports.
#include <gtest/gtest.h>

#include "tests/platform/pc/machine_fixture.h"

namespace {

using UartTest = MachineTest;

TEST_F(UartTest, DivisorLatchSitsBehindDlab) {
  machine_attach_line(1, &line);
  // IER gets a value before DLAB is set, so the later check can tell whether the write to DLM, at
  // the same offset, landed in it.
  SetReg(kUartIer, 0x05);
  SetReg(kUartLcr, kLcrDlab | 0x03);
  SetReg(kUartDll, 48);
  // High byte 1 and low byte 48 make the divisor 256 + 48 = 304.
  SetReg(kUartDlm, 0x01);
  EXPECT_EQ(Reg(kUartDll), 48);
  EXPECT_EQ(Reg(kUartDlm), 0x01);
  SetReg(kUartLcr, 0x03);
  // With DLAB clear the same offsets are IER and the FIFO, untouched.
  EXPECT_EQ(Reg(kUartIer), 0x05);
  EXPECT_EQ(Reg(kUartLsr) & kLsrDataReady, 0);
  SetReg(kUartDlm, 0x00);  // now IER
  EXPECT_EQ(Reg(kUartIer), 0x00);
  SetReg(kUartLcr, kLcrDlab);
  EXPECT_EQ(Reg(kUartDlm), 0x01) << "the IER write must not reach DLM";
  EXPECT_EQ(Reg(kUartLcr), kLcrDlab);
}

TEST_F(UartTest, PlainRegistersReadBack) {
  machine_attach_line(1, &line);
  SetReg(kUartScr, 0xA5);
  EXPECT_EQ(Reg(kUartScr), 0xA5);
  // Bits that the register lacks read back as zero: 0xFF becomes 0x0F here and 0x1F in MCR.
  // Drivers use this to tell what chip they have.
  SetReg(kUartIer, 0xFF);
  EXPECT_EQ(Reg(kUartIer), 0x0F) << "IER has four bits";
  SetReg(kUartMcr, 0xFF);
  EXPECT_EQ(Reg(kUartMcr), 0x1F) << "MCR has five bits";
  SetReg(kUartLcr, 0x1B);
  EXPECT_EQ(Reg(kUartLcr), 0x1B);
}

TEST_F(UartTest, LineFormatReachesTheWire) {
  struct Case {
    std::uint16_t divisor;
    std::uint8_t lcr;
    std::uint32_t bps;
    int data_bits, parity, stop_bits;
  };
  // The rate is 115200 divided by the divisor, so 48 gives 2400, and a divisor of 0 reports 0
  // instead of dividing. In LCR the low two bits plus 5 are the data bits, bit 2 adds a stop bit,
  // and bits 3 to 5 choose the parity. 0x1A is thus 7 data bits, even parity (1) and one stop bit;
  // 0x2B and 0x3B are mark (3) and space (4).
  const Case cases[] = {
      {48, 0x03, 2400, 8, 0, 1}, {3, 0x1A, 38400, 7, 1, 1}, {3, 0x0E, 38400, 7, 2, 2}, {1, 0x04, 115200, 5, 0, 2},
      {12, 0x2B, 9600, 8, 3, 1}, {12, 0x3B, 9600, 8, 4, 1}, {0, 0x03, 0, 8, 0, 1},
  };
  for (const Case& c : cases) {
    // A reset for each case keeps the divisor and format of the one before from carrying over.
    machine_reset();
    ScriptedLine wire;
    machine_attach_line(1, &wire);
    SetReg(kUartLcr, kLcrDlab);
    SetReg(kUartDll, static_cast<std::uint8_t>(c.divisor));
    SetReg(kUartDlm, static_cast<std::uint8_t>(c.divisor >> 8));
    // This write does two things: it sets the format and, with bit 7 clear in each case, closes
    // the divisor latch.
    SetReg(kUartLcr, c.lcr);
    SCOPED_TRACE(testing::Message() << "divisor " << c.divisor << " lcr " << int(c.lcr));
    EXPECT_EQ(wire.Format().bits_per_second, c.bps);
    EXPECT_EQ(wire.Format().data_bits, c.data_bits);
    EXPECT_EQ(wire.Format().parity, c.parity);
    EXPECT_EQ(wire.Format().stop_bits, c.stop_bits);
  }
}

TEST_F(UartTest, InterruptIdentification) {
  struct Case {
    const char* name;
    std::uint8_t fcr;
    std::uint8_t ier;
    int bytes;
    std::uint8_t iir;
  };
  // Bit 0 set means nothing is pending, and 0xC0 on top reports the FIFOs as on. The top two bits
  // of FCR choose the trigger: 0x01, 0x41, 0x81 and 0xC1 stand for 1, 4, 8 and 14 bytes. One byte
  // under trigger 14 is short of it, so the character time-out is reported instead: 0xC0 | 0x0C =
  // 0xCC.
  const Case cases[] = {
      {"nothing pending", 0x00, kIerReceivedData, 0, 0x01},
      {"nothing pending, FIFOs on", 0xC1, kIerReceivedData, 0, 0xC1},
      {"byte, no FIFO", 0x00, kIerReceivedData, 1, 0x04},
      {"byte, interrupt disabled", 0x00, 0x00, 1, 0x01},
      {"lone byte below trigger 14", 0xC1, kIerReceivedData, 1, 0xCC},
      {"trigger 1 reached", 0x01, kIerReceivedData, 1, 0xC4},
      {"trigger 4 reached", 0x41, kIerReceivedData, 4, 0xC4},
      {"below trigger 4", 0x41, kIerReceivedData, 3, 0xCC},
      {"trigger 8 reached", 0x81, kIerReceivedData, 8, 0xC4},
      {"below trigger 8", 0x81, kIerReceivedData, 7, 0xCC},
      {"trigger 14 reached", 0xC1, kIerReceivedData, 14, 0xC4},
      {"transmitter empty", 0x00, kIerThrEmpty, 0, 0x02},
      {"data before transmitter", 0x00, kIerReceivedData | kIerThrEmpty, 1, 0x04},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    machine_reset();
    ScriptedLine wire;
    machine_attach_line(1, &wire);
    SetReg(kUartFcr, c.fcr);
    SetReg(kUartIer, c.ier);
    std::string bytes(static_cast<std::size_t>(c.bytes), 'x');
    wire.Push(bytes.c_str());
    // One service is enough both to bring the bytes in and to find the line quiet, which the
    // time-out cases depend on.
    machine_service();
    EXPECT_EQ(Reg(kUartIir), c.iir);
  }
}

TEST_F(UartTest, ReadingRbrClearsTheTimeout) {
  OpenCom1(0, 0xC1, false);
  SetReg(kUartIer, kIerReceivedData);
  line.Push("ab");
  machine_service();
  EXPECT_EQ(Reg(kUartIir), 0xCC);
  // This read takes one of two bytes and ends the time-out. The byte left is still below the
  // trigger of 14, so nothing is pending until the next service.
  EXPECT_EQ(Reg(kUartRbr), 'a');
  EXPECT_EQ(Reg(kUartIir), 0xC1) << "one byte is left, but the time-out was cleared";
  machine_service();
  EXPECT_EQ(Reg(kUartIir), 0xCC) << "the quiet line raises it again";
  EXPECT_EQ(Reg(kUartRbr), 'b');
  EXPECT_EQ(Reg(kUartIir), 0xC1);
}

TEST_F(UartTest, ReadingIirClearsThreInterrupt) {
  machine_attach_line(1, &line);
  SetReg(kUartIer, kIerThrEmpty);
  // Enabling the interrupt while the transmitter is already empty raises it at once. The read that
  // reports 0x02 also clears it, hence 0x01 on the next line.
  EXPECT_EQ(Reg(kUartIir), 0x02);
  EXPECT_EQ(Reg(kUartIir), 0x01);
  SetReg(kUartThr, 'x');
  EXPECT_EQ(Reg(kUartIir), 0x01) << "writing THR clears THRE until the byte moves on";
  // The service moves the byte out of the holding register, and the interrupt comes back without
  // IER being touched.
  machine_service();
  EXPECT_EQ(Reg(kUartIir), 0x02);
}

TEST_F(UartTest, FifoResetEmptiesReceiver) {
  OpenCom1(0, 0xC1, false);
  line.Push("abc");
  machine_service();
  // Data must be seen here first, or the empty receiver after the reset would prove nothing.
  EXPECT_NE(Reg(kUartLsr) & kLsrDataReady, 0);
  // The clear bit goes with the same 0xC1, so the FIFOs stay on and keep their trigger.
  SetReg(kUartFcr, 0xC1 | kFcrClearReceive);
  EXPECT_EQ(Reg(kUartLsr) & kLsrDataReady, 0);
}

TEST_F(UartTest, LineStatusBits) {
  OpenCom1(1, 0x00, false);
  EXPECT_EQ(Reg(kUartLsr), kLsrThrEmpty | kLsrTransmitterEmpty);
  line.Push("a");
  machine_service();
  EXPECT_EQ(Reg(kUartLsr), kLsrDataReady | kLsrThrEmpty | kLsrTransmitterEmpty);
  // Without FIFOs the second byte finds the holding register full; left
  // there past another service, it is lost.
  line.Push("b");
  clock.Advance(1000);
  machine_service();
  EXPECT_EQ(Reg(kUartLsr) & kLsrOverrun, 0) << "not lost before the program had a chance";
  // The first service found 'b' waiting behind a full register and left it there. This second one
  // gives it up and sets the overrun bit.
  clock.Advance(1000);
  machine_service();
  EXPECT_NE(Reg(kUartLsr) & kLsrOverrun, 0);
  EXPECT_EQ(Reg(kUartLsr) & kLsrOverrun, 0) << "reading LSR clears OE";
  // The byte already held survives the overrun. 'b' is the one lost, so nothing is left after this
  // read.
  EXPECT_EQ(Reg(kUartRbr), 'a');
  EXPECT_EQ(Reg(kUartLsr) & kLsrDataReady, 0);
}

TEST_F(UartTest, LineStatusInterruptOnOverrun) {
  OpenCom1(1, 0x00, false);
  SetReg(kUartIer, kIerLineStatus | kIerReceivedData);
  line.Push("ab");
  // Three rounds are needed: one takes in 'a', one finds 'b' with nowhere to go, and one loses it.
  for (int i = 0; i < 3; ++i) {
    clock.Advance(1000);
    machine_service();
  }
  EXPECT_EQ(Reg(kUartIir), 0x06) << "line status has the highest priority";
  (void)Reg(kUartLsr);
  // Reading LSR cleared only the line status cause. The unread 'a' still asks for service, so its
  // interrupt shows next.
  EXPECT_EQ(Reg(kUartIir), 0x04);
}

TEST_F(UartTest, ModemStatusFollowsTheWire) {
  struct Case {
    bool cts, dsr, ring, dcd;
    std::uint8_t msr;
  };
  // The high four bits are the levels: CTS 0x10, DSR 0x20, RI 0x40 and DCD 0x80. CTS, DSR and DCD
  // together make 0xB0. The low four bits are the deltas and must be zero.
  const Case cases[] = {
      {true, true, false, true, 0xB0},   {false, true, false, true, 0xA0}, {true, false, false, false, 0x10},
      {false, false, true, false, 0x40}, {true, true, true, true, 0xF0},
  };
  for (const Case& c : cases) {
    machine_reset();
    ScriptedLine wire;
    // The levels are set before the line is attached, so they are its starting state and not a
    // change.
    wire.SetClearToSend(c.cts);
    wire.SetDataSetReady(c.dsr);
    wire.SetRing(c.ring);
    wire.SetCarrier(c.dcd);
    machine_attach_line(1, &wire);
    SCOPED_TRACE(testing::Message() << "expected MSR " << int(c.msr));
    EXPECT_EQ(Reg(kUartMsr), c.msr) << "attaching shows the lines without deltas";
  }
}

TEST_F(UartTest, ModemStatusDeltasClearOnRead) {
  machine_attach_line(1, &line);
  EXPECT_EQ(Reg(kUartMsr), kMsrCts | kMsrDsr | kMsrDcd);
  line.SetCarrier(false);
  line.SetClearToSend(false);
  machine_service();
  EXPECT_EQ(Reg(kUartMsr), kMsrDsr | kMsrDeltaDcd | kMsrDeltaCts);
  // The read before this one cleared the deltas, and the levels remain.
  EXPECT_EQ(Reg(kUartMsr), kMsrDsr);
  line.SetRing(true);
  machine_service();
  EXPECT_EQ(Reg(kUartMsr), kMsrDsr | kMsrRi) << "RI's delta is its trailing edge only";
  line.SetRing(false);
  machine_service();
  EXPECT_EQ(Reg(kUartMsr), kMsrDsr | kMsrTrailingRi);
}

TEST_F(UartTest, ModemStatusInterrupt) {
  machine_attach_line(1, &line);
  SetReg(kUartIer, kIerModemStatus);
  EXPECT_EQ(Reg(kUartIir), 0x01);
  line.SetCarrier(false);
  machine_service();
  // 0x00 is a pending interrupt, the modem status one, since bit 0 is clear; 0x01 is the value for
  // none. Reading MSR ends it.
  EXPECT_EQ(Reg(kUartIir), 0x00);
  (void)Reg(kUartMsr);
  EXPECT_EQ(Reg(kUartIir), 0x01);
}

TEST_F(UartTest, DtrAndRtsReachTheWire) {
  machine_attach_line(1, &line);
  EXPECT_EQ(Reg(kUartMcr), kMcrDtr | kMcrRts) << "the card starts as the BBS left the line";
  // RTS drops because it is left out of the value: each write to MCR sets both outputs anew.
  SetReg(kUartMcr, kMcrDtr | kMcrOut2);
  EXPECT_TRUE(line.Dtr());
  EXPECT_FALSE(line.Rts());
  SetReg(kUartMcr, kMcrRts);
  EXPECT_FALSE(line.Dtr());
  EXPECT_TRUE(line.Rts());
}

TEST_F(UartTest, LoopbackFeedsTheReceiverAndModemInputs) {
  OpenCom1(0, 0x01, false);
  SetReg(kUartMcr, kMcrLoop | kMcrRts | kMcrOut2);
  // In loopback RTS comes back as CTS and OUT2 as DCD. The mask drops the deltas that switching
  // over may have set.
  EXPECT_EQ(Reg(kUartMsr) & 0xF0, kMsrCts | kMsrDcd);
  SetReg(kUartThr, 'L');
  EXPECT_EQ(Reg(kUartLsr) & kLsrDataReady, kLsrDataReady);
  EXPECT_EQ(Reg(kUartRbr), 'L');
  // Output still held back would be pushed out here, so the empty result below is not just a
  // matter of timing.
  machine_flush();
  EXPECT_EQ(line.Sent(), "") << "nothing reaches the wire in loopback";
}

}  // namespace
