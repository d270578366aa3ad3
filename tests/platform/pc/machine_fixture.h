// The emulated PC under test: a manual clock, a headless console, a fresh
// machine with a scripted wire on COM1, and an interrupt handler that
// empties the UART as a serial driver's would.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "platform/console/console.h"
#include "platform/line/line_script.h"
#include "platform/pc/machine.h"
#include "platform/pc/pic.h"
#include "platform/pc/uart.h"

constexpr std::uint16_t kCom1 = 0x3F8;
constexpr std::uint16_t kCom2 = 0x2F8;
constexpr std::uint8_t kIrq4Vector = 0x0C;
constexpr std::uint8_t kIrq4Bit = 0x10;

// What the handler saw; reset by each fixture.
struct HandlerLog {
  int calls = 0;
  std::uint16_t base = kCom1;
  bool slave_eoi = false;  // write the end of interrupt to A0h too
  bool master_eoi = true;
  std::string bytes;
  std::uint8_t last_iir = 0;
};
inline HandlerLog g_handler;

inline void receive_handler() {
  ++g_handler.calls;
  g_handler.last_iir = inb(g_handler.base + kUartIir);
  if ((g_handler.last_iir & 0x07) == kIirReceivedData) {
    do {
      g_handler.bytes.push_back(static_cast<char>(inb(g_handler.base + kUartRbr)));
    } while (inb(g_handler.base + kUartLsr) & kLsrDataReady);
  }
  if (g_handler.slave_eoi) outb(kPicSlaveCommand, kPicOcw2Eoi);
  if (g_handler.master_eoi) outb(kPicMasterCommand, kPicOcw2Eoi);
}

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_install(&clock);
    con_reset_headless();
    machine_reset();
    g_handler = {};
  }
  void TearDown() override {
    machine_reset();
    clock_install(nullptr);
  }

  // COM1 on the scripted wire with the given divisor and FIFO byte, the
  // handler hooked, IER, OUT2 and the mask as a driver programs them.
  void OpenCom1(std::uint16_t divisor, std::uint8_t fcr, bool hook = true) {
    machine_attach_line(1, &line);
    outb(kCom1 + kUartLcr, kLcrDlab);
    outb(kCom1 + kUartDll, static_cast<std::uint8_t>(divisor));
    outb(kCom1 + kUartDlm, static_cast<std::uint8_t>(divisor >> 8));
    outb(kCom1 + kUartLcr, 0x03);
    outb(kCom1 + kUartFcr, fcr);
    if (!hook) return;
    ivt_set(kIrq4Vector, receive_handler);
    outb(kCom1 + kUartMcr, kMcrDtr | kMcrRts | kMcrOut2);
    outb(kCom1 + kUartIer, kIerReceivedData);
    outb(kPicMasterData, static_cast<std::uint8_t>(inb(kPicMasterData) & ~kIrq4Bit));
  }

  std::uint8_t Reg(int offset) { return inb(static_cast<std::uint16_t>(kCom1 + offset)); }
  void SetReg(int offset, std::uint8_t v) { outb(static_cast<std::uint16_t>(kCom1 + offset), v); }

  ManualClock clock;
  ScriptedLine line;
};
