// The two 8259s: masks, edges, priorities, end of interrupt, the cascade.
#include <gtest/gtest.h>

#include "tests/platform/pc/machine_fixture.h"

namespace {

// Raising, acknowledging and ending input 4 once leaves its line high, and the second half asks
// whether that level alone can request again.
TEST(Pic, EdgeLatchesOneRequest) {
  Pic pic;
  pic.imr = 0;
  pic_set_line(pic, 4, true);
  EXPECT_EQ(pic_request(pic), 4);
  pic_acknowledge(pic, 4);
  // Service has to end here. With bit 4 still in service, the -1 below would come from the
  // priority check and say nothing about edges.
  pic_eoi(pic);
  pic_set_line(pic, 4, true);
  EXPECT_EQ(pic_request(pic), -1) << "a line held high is one edge, one request";
  pic_set_line(pic, 4, false);
  pic_set_line(pic, 4, true);
  EXPECT_EQ(pic_request(pic), 4);
}

TEST(Pic, FallingLineWithdrawsRequest) {
  Pic pic;
  pic.imr = 0;
  pic_set_line(pic, 3, true);
  pic_set_line(pic, 3, false);
  // Both views matter: no input is offered, and the latch itself is empty, so unmasking or ending
  // another service later cannot bring the request back.
  EXPECT_EQ(pic_request(pic), -1);
  EXPECT_EQ(pic.irr, 0);
}

TEST(Pic, MaskedRequestWaits) {
  Pic pic;
  // 0x10 is bit 4, the mask for input 4. Clearing it later is enough to release the request, with
  // no new edge on the line.
  pic.imr = 0x10;
  pic_set_line(pic, 4, true);
  EXPECT_EQ(pic_request(pic), -1);
  EXPECT_EQ(pic.irr, 0x10) << "IRR latches regardless of the mask";
  pic.imr = 0;
  EXPECT_EQ(pic_request(pic), 4);
}

TEST(Pic, InServiceHoldsBackEqualAndLower) {
  struct Case {
    std::uint8_t isr;
    int input;
    bool allowed;
  };
  // A lower input number means a higher priority. 0x20 is input 5 in service, which input 4 may
  // interrupt; 0x08 is input 3, which holds input 4 back; 0x10 is input 4 itself, and an equal
  // priority waits too.
  const Case cases[] = {
      {0x00, 4, true}, {0x10, 4, false}, {0x08, 4, false}, {0x20, 4, true}, {0x01, 7, false}, {0x80, 0, true},
  };
  for (const Case& c : cases) {
    Pic pic;
    pic.imr = 0;
    pic.isr = c.isr;
    pic_set_line(pic, c.input, true);
    SCOPED_TRACE(testing::Message() << "isr " << int(c.isr) << " input " << c.input);
    EXPECT_EQ(pic_request(pic), c.allowed ? c.input : -1);
  }
}

TEST(Pic, NonSpecificEoiClearsHighestPriority) {
  Pic pic;
  // 0x18 is inputs 3 and 4 in service together. Each plain end of interrupt takes the lowest set
  // bit: 0x18 becomes 0x10, then 0x00.
  pic.isr = 0x18;
  pic_write(pic, 0, kPicOcw2Eoi);
  EXPECT_EQ(pic.isr, 0x10);
  pic_write(pic, 0, kPicOcw2Eoi);
  EXPECT_EQ(pic.isr, 0x00);
}

TEST(Pic, SpecificEoiClearsItsInput) {
  Pic pic;
  pic.isr = 0x18;
  // The low three bits name the input. Naming 4 removes 0x10 and leaves 0x08, the very bit that a
  // non-specific command would have taken first.
  pic_write(pic, 0, kPicOcw2SpecificEoi | 4);
  EXPECT_EQ(pic.isr, 0x08);
}

TEST(Pic, Ocw3ChoosesIrrOrIsr) {
  Pic pic;
  pic.irr = 0x21;
  pic.isr = 0x04;
  EXPECT_EQ(pic_read(pic, 0), 0x21);
  // The choice of register lasts until another OCW3 changes it, so code that reads the command
  // port must select first.
  pic_write(pic, 0, kPicOcw3 | kPicOcw3ReadRegister | kPicOcw3ReadIsr);
  EXPECT_EQ(pic_read(pic, 0), 0x04);
  pic_write(pic, 0, kPicOcw3 | kPicOcw3ReadRegister);
  EXPECT_EQ(pic_read(pic, 0), 0x21);
}

TEST(Pic, InitialisationSetsVectorBase) {
  Pic pic;
  // A mask that is not zero beforehand shows that initialisation itself clears it.
  pic.imr = 0x55;
  // ICW1 announces an ICW4, so the next three writes to the data port are taken in this fixed
  // order as ICW2, ICW3 and ICW4 and not as masks.
  pic_write(pic, 0, kPicIcw1 | kPicIcw1NeedsIcw4);
  pic_write(pic, 1, 0x50);  // ICW2
  pic_write(pic, 1, 0x04);  // ICW3
  pic_write(pic, 1, 0x01);  // ICW4
  EXPECT_EQ(pic.vector_base, 0x50);
  EXPECT_EQ(pic.imr, 0x00);
  pic_write(pic, 1, 0xFB);
  EXPECT_EQ(pic.imr, 0xFB) << "after the ICWs the data port is the mask again";
}

using PicPortsTest = MachineTest;

TEST_F(PicPortsTest, MaskReadModifyWriteKeepsOtherBits) {
  const std::uint8_t master = inb(kPicMasterData);
  const std::uint8_t slave = inb(kPicSlaveData);
  outb(kPicMasterData, static_cast<std::uint8_t>(inb(kPicMasterData) & ~kIrq4Bit));
  EXPECT_EQ(inb(kPicMasterData), master & ~kIrq4Bit);
  outb(kPicMasterData, static_cast<std::uint8_t>(inb(kPicMasterData) | kIrq4Bit));
  // Setting the bit gives back the starting mask only because IRQ 4 is masked when the test
  // begins.
  EXPECT_EQ(inb(kPicMasterData), master);
  outb(kPicSlaveData, static_cast<std::uint8_t>(inb(kPicSlaveData) & ~0x04));
  EXPECT_EQ(inb(kPicSlaveData), slave & ~0x04);
  EXPECT_EQ(inb(kPicMasterData), master) << "the slave's mask is its own";
}

TEST_F(PicPortsTest, EoiPortClearsInService) {
  OpenCom1(0, 0x01);
  // The handler leaves out its end of interrupt, so bit 4 stays in service after it returns.
  g_handler.master_eoi = false;
  line.Push("a");
  machine_service();
  ASSERT_EQ(g_handler.calls, 1);
  outb(kPicMasterCommand, kPicOcw3 | kPicOcw3ReadRegister | kPicOcw3ReadIsr);
  EXPECT_EQ(inb(kPicMasterCommand), kIrq4Bit);
  line.Push("b");
  machine_service();
  EXPECT_EQ(g_handler.calls, 1) << "IRQ 4 is still in service";
  // The request latched on the edge waits for the end of interrupt.
  outb(kPicMasterCommand, kPicOcw2Eoi);
  // The port write itself delivers the waiting interrupt; no machine_service runs between it and
  // this check.
  EXPECT_EQ(g_handler.calls, 2);
  EXPECT_EQ(g_handler.bytes, "ab");
  EXPECT_EQ(inb(kPicMasterCommand), kIrq4Bit) << "the second one is in service now";
}

class CascadeTest : public MachineTest {
 protected:
  void OpenOnIrq10() {
    machine_attach_line(2, &line, 10);
    g_handler.base = kCom2;
    // The slave's vectors start at 0x70, and IRQ 10 is its input 2, which gives 0x72.
    ivt_set(0x72, receive_handler);
    outb(kCom2 + kUartFcr, 0x01);
    outb(kCom2 + kUartMcr, kMcrDtr | kMcrRts | kMcrOut2);
    outb(kCom2 + kUartIer, kIerReceivedData);
    // Input 2 of the slave is mask bit 0x04. The master's mask is left alone, so this relies on
    // its cascade input being open already.
    outb(kPicSlaveData, static_cast<std::uint8_t>(inb(kPicSlaveData) & ~0x04));
  }
  // The selection stays behind: later reads of the same command port return the in-service
  // register too.
  std::uint8_t InService(std::uint16_t command) {
    outb(command, kPicOcw3 | kPicOcw3ReadRegister | kPicOcw3ReadIsr);
    return inb(command);
  }
};

TEST_F(CascadeTest, Irq10ArrivesOnVector72) {
  OpenOnIrq10();
  g_handler.slave_eoi = true;
  line.Push("z");
  machine_service();
  EXPECT_EQ(g_handler.calls, 1);
  EXPECT_EQ(g_handler.bytes, "z");
  EXPECT_EQ(InService(kPicSlaveCommand), 0);
  EXPECT_EQ(InService(kPicMasterCommand), 0);
}

TEST_F(CascadeTest, BothControllersNeedTheirEoi) {
  OpenOnIrq10();
  g_handler.slave_eoi = false;  // only 20h is told
  line.Push("1");
  machine_service();
  ASSERT_EQ(g_handler.calls, 1);
  // The slave still holds input 2 while the master is free. A second IRQ 10 therefore stops at the
  // slave and never reaches the master.
  EXPECT_EQ(InService(kPicSlaveCommand), 0x04);
  EXPECT_EQ(InService(kPicMasterCommand), 0x00);
  line.Push("2");
  machine_service();
  EXPECT_EQ(g_handler.calls, 1) << "IRQ 10 is still in service at the slave";
  outb(kPicSlaveCommand, kPicOcw2Eoi);
  EXPECT_EQ(g_handler.calls, 2) << "the waiting request goes through the cascade at once";
  EXPECT_EQ(g_handler.bytes, "12");
}

TEST_F(CascadeTest, UnhookedVectorGetsDefaultEoi) {
  OpenOnIrq10();
  // With no handler hooked, both in-service registers must still end up empty, or one stray
  // interrupt would block IRQ 10 from then on.
  ivt_set(0x72, nullptr);
  line.Push("x");
  machine_service();
  EXPECT_EQ(InService(kPicSlaveCommand), 0);
  EXPECT_EQ(InService(kPicMasterCommand), 0);
  EXPECT_EQ(g_handler.calls, 0);
}

}  // namespace
