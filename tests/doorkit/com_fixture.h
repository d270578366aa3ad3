// What the serial driver tests share: a machine at power-on with a scripted
// wire on each of the four COM ports, the manual clock, and the driver and
// DoorInfo in their start state.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "doorkit/core/door_info.h"
#include "doorkit/serial/com.h"
#include "platform/clock.h"
#include "platform/line/line_script.h"
#include "platform/pc/machine.h"

// The PC's fixed addresses, spelled out here rather than taken from the
// driver, so that the tests check the driver against the hardware.
constexpr std::uint16_t kCom1 = 0x3F8;
constexpr std::uint16_t kCom2 = 0x2F8;
constexpr std::uint16_t kCom3 = 0x3E8;
constexpr std::uint16_t kCom4 = 0x2E8;
constexpr std::uint16_t kMasterCommand = 0x20;
constexpr std::uint16_t kMasterMask = 0x21;
constexpr std::uint16_t kSlaveCommand = 0xA0;
constexpr std::uint16_t kSlaveMask = 0xA1;

constexpr std::uint16_t kIerAt = 1;
constexpr std::uint16_t kIirAt = 2;
constexpr std::uint16_t kLcrAt = 3;
constexpr std::uint16_t kMcrAt = 4;

class ComTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  ScriptedLine& Line(int com) { return lines_[com - 1]; }
  // The divisor latch as the UART holds it, read with DLAB set and LCR put
  // back as it was.
  static std::uint16_t Divisor(std::uint16_t base);
  // The 8259's in-service register, through OCW3.
  static std::uint8_t InService(std::uint16_t command);
  // What the wire got: the UART hands sent bytes over at each service.
  std::string Sent(int com);
  // The machine keeps time and moves bytes while the program waits.
  static void Wait(std::uint32_t ms) { machine_delay_ms(ms); }

  ManualClock clock_;
  ScriptedLine lines_[4];
};
