/*
 * Resets the emulated machine and driver state around each test, and reads UART and 8259 registers
 * that need a select write first.
 */
#include "tests/doorkit/com_fixture.h"
#include "doorkit/kit_state.h"

namespace {
constexpr std::uint8_t kOcw3ReadIsr = 0x0B;
constexpr std::uint8_t kOcw3ReadIrr = 0x0A;
}  // namespace

void ComTest::SetUp() {
  clock_install(&clock_);
  machine_reset();
  for (int com = 1; com <= 4; ++com) machine_attach_line(com, &lines_[com - 1]);
  comState = {};
  DoorInfo = {};
}

void ComTest::TearDown() {
  ComClose();
  machine_reset();
  comState = {};
  DoorInfo = {};
  // clock_ is a member and dies with the fixture, so the global clock must stop pointing at it.
  clock_install(nullptr);
}

std::uint16_t ComTest::Divisor(std::uint16_t base) {
  std::uint8_t lcr = inb(base + kLcrAt);
  outb(base + kLcrAt, static_cast<std::uint8_t>(lcr | kLcrDlab));
  std::uint16_t divisor = static_cast<std::uint16_t>(inb(base) | (inb(base + 1) << 8));
  outb(base + kLcrAt, lcr);
  return divisor;
}

std::uint8_t ComTest::InService(std::uint16_t command) {
  outb(command, kOcw3ReadIsr);
  std::uint8_t isr = inb(command);
  // Selects the request register again, the 8259's default for command port reads.
  outb(command, kOcw3ReadIrr);
  return isr;
}

std::string ComTest::Sent(int com) {
  machine_flush();
  return Line(com).Sent();
}
